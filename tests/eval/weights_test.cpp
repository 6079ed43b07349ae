// The weights file reader and writer, the description reader, the start-up
// loader and the orvo-weights tool.
#include "eval/weights.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "eval/eval.h"
#include "support.h"

namespace {

// Takes the bytes unchanged, white space included. A file that cannot be opened gives an empty
// vector, so a missing file shows up in the callers' size checks.
std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The stream closes on return, so the bytes are on file before a
// caller loads them.
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file image whose weight i is i mod 1000 - 500, so that every position
// is distinguishable.
std::vector<unsigned char> numbered_image() {
  std::vector<unsigned char> bytes(Weights_File_Bytes);
  for (int i = 0; i < Weight_Count; ++i) {
    // The values run from -500 to 499, and the cast wraps negative ones to two's complement.
    // Weight 0 is -500, or 0xFE0C, stored as FE then 0C, high byte first.
    const auto v = std::uint16_t(i % 1000 - 500);
    bytes[2 * i] = v >> 8;
    bytes[2 * i + 1] = v & 0xFF;
  }
  return bytes;
}

TEST(WeightsFile, ReadsBigEndianSignedValuesIntoBothHalves) {
  auto bytes = numbered_image();
  struct Case {
    int index;
    unsigned char high, low;
    std::int32_t value;
  };
  // Covers both signs, both 16-bit extremes and both sides of the border between the halves, so
  // swapped bytes, a lost sign or a shifted half would show.
  const Case cases[] = {
      {0, 0xFF, 0xFE, -2},
      {1, 0x80, 0x00, -32768},
      {Half_Size - 1, 0x7F, 0xFF, 32767},
      {Half_Size, 0x01, 0x00, 256},
      {Weight_Count - 1, 0x00, 0x01, 1},
  };
  for (const Case& c : cases) {
    bytes[2 * c.index] = c.high;
    bytes[2 * c.index + 1] = c.low;
  }
  decode_weights(bytes);
  for (const Case& c : cases) EXPECT_EQ(Weights[c.index], c.value) << "weight " << c.index;
  // These two were not patched, so they keep the numbered value: weight 2 is -498.
  EXPECT_EQ(Weights[2], 2 - 500);
  EXPECT_EQ(Weights[Half_Size + 1], (Half_Size + 1) % 1000 - 500);
}

TEST(WeightsFile, LengthDecidesBetweenLoadAndError) {
  Temp_Dir dir;
  const auto image = numbered_image();

  auto longer = image;
  longer.insert(longer.end(), {0x12, 0x34, 0x56});  // trailing bytes are never read
  write_bytes(dir.file("long"), longer);
  load_weights(dir.file("long"));
  EXPECT_EQ(Weights[Weight_Count - 1], (Weight_Count - 1) % 1000 - 500);

  // A failed load keeps the table that was there.
  load_table(single_weight(7, 11, 22));
  // One byte short cuts only the last weight in half, yet the whole file must be refused.
  for (std::size_t size : {Weights_File_Bytes - 1, std::size_t(1), std::size_t(0)}) {
    write_bytes(dir.file("short"), std::vector<unsigned char>(image.begin(), image.begin() + size));
    try {
      load_weights(dir.file("short"));
      ADD_FAILURE() << "a file of " << size << " bytes loaded";
    } catch (const Weights_Error& e) {
      EXPECT_STREQ(e.what(), "error while reading file");
    }
    // Had part of the short image been decoded, weight 7 would be -493 and weight 8 would be -492.
    EXPECT_EQ(Weights[7], 11);
    EXPECT_EQ(Weights[Half_Size + 7], 22);
    EXPECT_EQ(Weights[8], 0);
  }
}

TEST(WeightsFile, MissingFileNamesThePath) {
  Temp_Dir dir;
  const std::string path = dir.file("absent");
  try {
    load_weights(path);
    FAIL() << "a missing file loaded";
  } catch (const Weights_Error& e) {
    EXPECT_EQ(std::string(e.what()), "unable to open file \"" + path + "\"");
  }
}

TEST(WeightsFile, WriterRoundTripsAndRejectsWhatItCannotStore) {
  std::mt19937 rng(5);
  auto weights = random_weights(rng);
  // Random values may miss the ends of the 16-bit range, so both are set by hand.
  weights[0] = -32768;
  weights[1] = 32767;
  std::ostringstream out;
  write_weights(out, weights);
  const std::string text = out.str();
  ASSERT_EQ(text.size(), Weights_File_Bytes);
  decode_weights(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  EXPECT_TRUE(std::equal(weights.begin(), weights.end(), Weights));

  // The nearest values outside 16 bits on either side. Each replaces the one before, so index 123
  // is the only entry at fault.
  for (std::int32_t bad : {32768, -32769}) {
    weights[123] = bad;
    std::ostringstream sink;
    EXPECT_THROW(write_weights(sink, weights), Weights_Error) << bad;
  }
  std::ostringstream sink;
  // All zeros, so each value could be stored; the length of a single half is what gets it
  // rejected.
  EXPECT_THROW(write_weights(sink, std::vector<std::int32_t>(Half_Size)), Weights_Error);
  Temp_Dir dir;
  // The parent directories do not exist and the weights themselves are valid, so the error comes
  // from opening the file.
  EXPECT_THROW(save_weights(dir.file("no/such/dir"), single_weight(0, 1, 1)), Weights_Error);
}

TEST(Description, NamesEveryFeatureEntry) {
  std::istringstream text(
      "# a comment line\n"
      "\n"
      "men 6000 -6000   # trailing comment\n"
      "first-king 1 2\n"
      "further-kings 3 4\n"
      "king-square 1 5 6\n"
      "king-square 50 7 8\n"
      "safe-reach 9 10\n"
      "unsafe-reach 11 12\n"
      "balance -32768 32767\n"
      "window-1 11111111 13 14\n"
      "window-1 00000000 15 16\n"
      "window-10 222222222 17 18\n");
  const auto w = parse_description(text);
  struct Case {
    int index;
    std::int32_t opening, ending;
  };
  // Squares count from 1, so king-square 50 lands at offset 49. Window digits are read in base 3:
  // 11111111 is 3280, and window-1 starts at 56, which gives 3336. Nine twos in window-10 reach
  // the last index of a half.
  const Case cases[] = {
      {Men_Index, 6000, -6000}, {First_King_Index, 1, 2}, {Further_Kings_Index, 3, 4},
      {King_Square_Index, 5, 6}, {King_Square_Index + 49, 7, 8}, {Safe_Reach_Index, 9, 10},
      {Unsafe_Reach_Index, 11, 12}, {Balance_Index, -32768, 32767}, {3336, 13, 14},
      {56, 15, 16}, {Half_Size - 1, 17, 18},
  };
  int non_zero = 0;
  for (std::int32_t x : w) non_zero += x != 0;
  // Each of the listed weights is non-zero, so the count also proves that no other entry was
  // written.
  EXPECT_EQ(non_zero, 2 * int(std::size(cases)));
  for (const Case& c : cases) {
    EXPECT_EQ(w[c.index], c.opening) << c.index;
    EXPECT_EQ(w[Half_Size + c.index], c.ending) << c.index;
  }
}

TEST(Description, ErrorsNameTheLine) {
  const char* bad[] = {
      "kings 1 1",                // unknown feature
      "men 1",                    // missing weight
      "men 1 2 3",                // stray entry
      "king-square 1 1",          // missing entry
      "king-square 0 1 1",        // square out of range
      "king-square 51 1 1",
      "window-1 1111111 1 1",     // too few digits
      "window-1 11111113 1 1",    // not a base-3 digit
      "men 32768 0",              // out of 16 bits
      "men 0 -32769",
      "men 1.5 2",
      "men 12x 2",
      "balance 1 1\nbalance 2 2",  // given twice
  };
  for (const char* text : bad) {
    std::istringstream in(std::string("# header\n") + text + "\n");
    try {
      parse_description(in);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const Weights_Error& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with("line 2: ") || what.starts_with("line 3: ")) << what;
    }
  }
}

// Random text built from the description's own words: every input either
// parses into a full table or throws Weights_Error, never anything else.
TEST(Description, SurvivesRandomText) {
  const char* words[] = {"men", "king-square", "window-9", "window-1", "balance", "#", "\n", "\n",
                         "0", "1", "50", "51", "-1", "32767", "-32768", "99999999999999999999",
                         "222222222", "11111111", "x", "--1", "+5", "\t", "\r", "3"};
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
  int parsed = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Without a space two words fuse, so tokens such as "men0" or "window-150" turn up as well as
    // the listed ones.
    for (int n = 0; n < 12; ++n) text += std::string(words[pick(rng)]) + (rng() % 2 ? " " : "");
    std::istringstream in(text);
    try {
      // The table has its full size however few features the text names.
      EXPECT_EQ(parse_description(in).size(), std::size_t(Weight_Count));
      ++parsed;
    } catch (const Weights_Error&) {
    }
  }
  // Shows that some texts were accepted; otherwise the size check above would never have run.
  EXPECT_GT(parsed, 0);
}

TEST(WeightsTool, BuildsTheMaterialWeights) {
  Temp_Dir dir;
  const std::string tool = ORVO_BINARY_DIR "/orvo-weights";
  // The tool takes the description first and the output file second.
  const std::string command = tool + " " ORVO_SOURCE_DIR "/data/material.txt " + dir.file("eval");
  // Stops the test here on failure, since the checks below need the file the tool writes.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(read_bytes(dir.file("eval")).size(), Weights_File_Bytes);
  load_weights(dir.file("eval"));
  for (int half : {0, Half_Size}) {
    EXPECT_EQ(Weights[half + Men_Index], 6000);
    EXPECT_EQ(Weights[half + First_King_Index], 18000);
    EXPECT_EQ(Weights[half + Further_Kings_Index], 18000);
  }
  // Three features in two halves make the six non-zero weights; all the others must be zero.
  EXPECT_EQ(std::count(Weights, Weights + Weight_Count, 0), Weight_Count - 6);

  // The temporary stream is destroyed at the end of this statement, so the file is complete before
  // the tool reads it.
  std::ofstream(dir.file("bad.txt")) << "men 1 1\nkings 1 1\n";
  // The shell sends the error output to a file, where the message can be searched for the line
  // number and the unknown name.
  const std::string failing = tool + " " + dir.file("bad.txt") + " " + dir.file("bad") + " 2>" + dir.file("err");
  EXPECT_NE(std::system(failing.c_str()), 0);
  const auto err = read_bytes(dir.file("err"));
  EXPECT_NE(std::string(err.begin(), err.end()).find("line 2: unknown feature \"kings\""), std::string::npos);
}

// eval_init reads data/eval under the working directory; the tests run in the
// repository root, where the committed file lives.
TEST(EvalInit, LoadsTheCommittedWeights) {
  testing::internal::CaptureStdout();
  eval_init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "init eval\n");
  const auto bytes = read_bytes(ORVO_SOURCE_DIR "/data/eval");
  // Must hold before the loop below indexes into the bytes.
  ASSERT_EQ(bytes.size(), Weights_File_Bytes);
  // Rebuilds each weight from its high and low byte without using the reader; the cast to 16 bits
  // restores the sign, so FF FE gives -2.
  for (int i : {Men_Index, Half_Size + Men_Index, Weight_Count - 1})
    EXPECT_EQ(Weights[i], std::int16_t(bytes[2 * i] << 8 | bytes[2 * i + 1])) << i;
  EXPECT_GT(Weights[Men_Index], 0);  // a man is worth something
}

TEST(EvalInitDeathTest, ReportsAndExitsOnBadFile) {
  Temp_Dir dir;
  const std::string root = dir.path().string();
  // The statement runs in a child process, so neither the exit nor the chdir touches this one. If
  // chdir failed, the child would finish without exiting and the check would fail instead of
  // passing by accident.
  EXPECT_EXIT(
      {
        if (chdir(root.c_str()) == 0) eval_init();
      },
      testing::ExitedWithCode(1), "unable to open file \"data/eval\"");

  // Created only now, because the check above needs data/eval to be absent.
  std::filesystem::create_directories(dir.path() / "data");
  write_bytes(dir.file("data/eval"), std::vector<unsigned char>(Weights_File_Bytes - 1));
  // The earlier chdir ended with its child process, so this child has to change directory again.
  EXPECT_EXIT(
      {
        if (chdir(root.c_str()) == 0) eval_init();
      },
      testing::ExitedWithCode(1), "error while reading file");
}

}  // namespace
