/*
 * Pins down how settings text becomes typed variables: strings go in through read(), load() or
 * set(), and update() or try_update() converts them into the variables the tests compare. Table
 * sizes and thread counts out of range are clamped, while the other integers tested and malformed
 * booleans are refused. try_update() returns the message of a refusal; update(), load() and the
 * getters print theirs and end the process, so those cases run as death tests in a child process.
 * The last test takes the text conversions on their own.
 */
#include "base/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Fresh defaults before every test: the table is process-wide.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style the child process runs the test again from its start, so files and settings
    // made before an EXPECT_EXIT are made in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    settings::init();
  }

  // Reads a settings text and applies it; returns the reader's error, if any.
  static std::optional<std::string> read_text(const std::string& text) {
    std::istringstream in(text);
    auto error = settings::read(in);
    // A rejected text is not applied, so the caller sees only the reader's error.
    if (!error) settings::update();
    return error;
  }

  static std::string write_file(const std::string& name, const std::string& text) {
    std::string path = ::testing::TempDir() + name;
    // The unnamed stream closes here, so the text is complete before the path is handed out.
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(Settings, DefaultsGiveTheDocumentedVariables) {
  // No update() comes first: after init() alone the variables must already hold their defaults.
  EXPECT_TRUE(settings::book);
  EXPECT_EQ(settings::book_margin, 2);
  EXPECT_FALSE(settings::ponder);
  EXPECT_EQ(settings::threads, 1);
  EXPECT_FALSE(settings::smp);
  // 2 to the power 24, the exponent that tt-size holds as text below.
  EXPECT_EQ(settings::tt_entries, 16777216);
  EXPECT_EQ(settings::bb_size, 6);
  EXPECT_TRUE(settings::bb);
  EXPECT_TRUE(settings::dxp_server);
  EXPECT_EQ(settings::dxp_host, "127.0.0.1");
  EXPECT_EQ(settings::dxp_port, 27531);
  EXPECT_FALSE(settings::dxp_initiator);
  EXPECT_EQ(settings::dxp_time, 5);
  EXPECT_EQ(settings::dxp_moves, 75);
  EXPECT_FALSE(settings::dxp_board);
  EXPECT_FALSE(settings::dxp_search);
  EXPECT_EQ(settings::get("tt-size"), "24");
}

TEST_F(Settings, ReaderAcceptsTriplesSeparatedByAnyWhiteSpace) {
  struct Case {
    const char* text;
    bool book;
    int tt_entries;
  };
  const Case cases[] = {
      {"book = false\n", false, 1 << 24},
      {"book = false", false, 1 << 24},  // no line end after the last value
      {"", true, 1 << 24},
      {" \n\t\n", true, 1 << 24},
      {"book\n=\nfalse\n", false, 1 << 24},
      {"book = false tt-size = 20\n", false, 1 << 20},
      {"tt-size = 20\ntt-size = 22\n", true, 1 << 22},  // later lines win
      {"tt-size = 24MB\n", true, 1 << 24},              // unit after the number ignored
      {"#old = 3\nhash-mb = 64\n", true, 1 << 24},       // unknown names are stored, unused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this a case would inherit the values of the one before: the empty text expects book
    // to be true right after a case that set it to false.
    settings::init();
    EXPECT_EQ(read_text(c.text), std::nullopt);
    EXPECT_EQ(settings::book, c.book);
    EXPECT_EQ(settings::tt_entries, c.tt_entries);
    EXPECT_TRUE(settings::dxp_server);
  }
  // Still stored from the last case of the table, since init() runs only at the start of a round;
  // a case added after that one would break this check.
  EXPECT_EQ(settings::get("#old"), "3");
}

TEST_F(Settings, ReaderRejectsBrokenTriples) {
  // Words are split at white space alone, so "# a comment" reads as the name "#" followed by "a"
  // where "=" must stand.
  const char* cases[] = {
      "book=false\n",        // "=" not standing alone
      "book =false\n",
      "# a comment\n",       // no comments
      "book\n",              // name at the end
      "book",                // name at the very end, no line end
      "book =\n",            // "=" at the end
      "book = false ponder\n",
      "book : false\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_text(text), "invalid INI file");
  }
}

TEST_F(Settings, OutOfRangeSizesAreClampedToUsableValues) {
  struct Case {
    const char* name;
    const char* value;
    int threads;
    int tt_entries;
  };
  // tt-size is an exponent clamped to 2..30: "1" gives 4 entries and "31" gives 1 << 30, as 1 <<
  // 31 would not fit an int. Threads are clamped to 1..16; "many" converts to 0 and so ends at 1.
  const Case cases[] = {
      {"tt-size", "20", 1, 1 << 20},      {"tt-size", "2", 1, 4},
      {"tt-size", "1", 1, 4},             {"tt-size", "-5", 1, 4},
      {"tt-size", "30", 1, 1 << 30},      {"tt-size", "31", 1, 1 << 30},
      {"tt-size", "99999999999", 1, 1 << 30},
      {"threads", "4", 4, 1 << 24},       {"threads", "16", 16, 1 << 24},
      {"threads", "17", 16, 1 << 24},     {"threads", "0", 1, 1 << 24},
      {"threads", "-3", 1, 1 << 24},      {"threads", "many", 1, 1 << 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    settings::init();
    settings::set(c.name, c.value);
    settings::update();
    EXPECT_EQ(settings::threads, c.threads);
    // smp is never set by name here; it has to follow from the clamped thread count, so "0" and
    // "-3" leave it false.
    EXPECT_EQ(settings::smp, c.threads > 1);
    EXPECT_EQ(settings::tt_entries, c.tt_entries);
  }
  EXPECT_EQ(settings::Max_Threads, 16);
}

TEST_F(Settings, IntegersOutsideTheirRangeAreRefused) {
  struct Case {
    const char* name;
    int low, high;  // the ranges the README documents
    const int* variable;
  };
  const Case cases[] = {
      {"book-margin", 0, 65535, &settings::book_margin}, {"bb-size", 0, 6, &settings::bb_size},
      {"dxp-port", 1, 65535, &settings::dxp_port},       {"dxp-time", 0, 999, &settings::dxp_time},
      {"dxp-moves", 0, 999, &settings::dxp_moves},       {"dxp-games", 0, 1000000, &settings::dxp_games},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both ends belong to the range: bb-size accepts 0 and 6, and refuses -1 and 7 below.
    for (int ok : {c.low, c.high}) {
      settings::init();
      settings::set(c.name, std::to_string(ok));
      EXPECT_EQ(settings::try_update(), std::nullopt);
      EXPECT_EQ(*c.variable, ok);
    }
    const std::string range = " (" + std::to_string(c.low) + ".." + std::to_string(c.high) + ")";
    // The last three do not depend on the range. "-99999999999" does not even fit an int, yet the
    // message must quote the text as it was set, not the number it was converted to.
    for (std::string bad : {std::to_string(c.low - 1), std::to_string(c.high + 1), std::string("-2147483648"),
                            std::string("-99999999999"), std::string("2000000000")}) {
      settings::init();
      settings::set(c.name, bad);
      EXPECT_EQ(settings::try_update(), "out of range: variable " + std::string(c.name) + " = \"" + bad + "\"" + range);
    }
  }
  // dxp-games still holds the last bad value of the loop, so the expected line also relies on
  // update() checking dxp-moves before it.
  settings::set("dxp-moves", "2000000000");
  EXPECT_EXIT(settings::update(), ::testing::ExitedWithCode(1),
              "^out of range: variable dxp-moves = \"2000000000\" \\(0\\.\\.999\\)\n$");
}

TEST_F(Settings, ZeroBitbaseSizeTurnsBitbasesOff) {
  // Only the size is set; the bb switch, true by default, has to follow it.
  settings::set("bb-size", "0");
  settings::update();
  EXPECT_EQ(settings::bb_size, 0);
  EXPECT_FALSE(settings::bb);
}

TEST_F(Settings, FirstMalformedBooleanStopsTheUpdate) {
  settings::set("book", "false");
  // Booleans are case-sensitive: the capital letter alone makes this one malformed.
  settings::set("ponder", "True");
  settings::set("dxp-board", "true");
  EXPECT_EQ(settings::try_update(), "not a boolean: variable ponder = \"True\"");
  // These two checks fix the order of the update: book before ponder, dxp-board after it.
  // dxp_board keeps its default although "true" is waiting in the table.
  EXPECT_FALSE(settings::book);       // read before the fault
  EXPECT_FALSE(settings::dxp_board);  // never reached
}

TEST_F(Settings, LoadReadsAFile) {
  settings::load(write_file("orvo_settings_ok.ini", "book = false\nthreads = 3\n"));
  settings::update();
  EXPECT_FALSE(settings::book);
  EXPECT_EQ(settings::threads, 3);
}

TEST_F(Settings, FatalErrorsPrintTheirLineAndExitWithOne) {
  std::string bad = write_file("orvo_settings_bad.ini", "book=false\n");
  EXPECT_EXIT(settings::load(bad), ::testing::ExitedWithCode(1), "^invalid INI file\n$");
  EXPECT_EXIT(settings::load("no-such-dir/orvo.ini"), ::testing::ExitedWithCode(1),
              "^unable to open file \"no-such-dir/orvo.ini\"\n$");
  const std::string directory = ::testing::TempDir() + "orvo_settings_dir.ini";
  std::filesystem::create_directories(directory);
  EXPECT_EXIT(settings::load(directory), ::testing::ExitedWithCode(1),
              "^not a regular file: \"" + directory + "\"\n$");
  // One byte over the limit, and nothing but spaces, which the reader would accept as an empty
  // text: only the size can be the reason for the refusal.
  std::string huge = write_file("orvo_settings_huge.ini", std::string(settings::Max_File_Bytes + 1, ' '));
  // Left open at the end, because the message goes on with the byte counts.
  EXPECT_EXIT(settings::load(huge), ::testing::ExitedWithCode(1), "^file too large: \"" + huge + "\"");
  // The reader stores names it does not know, but asking for a name that was never stored is
  // fatal.
  EXPECT_EXIT(settings::get("hash"), ::testing::ExitedWithCode(1),
              "^unknown variable: \"hash\"\n$");
  // The block runs in the child only, so the bad value never reaches the table of this process.
  EXPECT_EXIT(
      {
        settings::set("dxp-search", "yes");
        settings::update();
      },
      ::testing::ExitedWithCode(1), "^not a boolean: variable dxp-search = \"yes\"\n$");
  EXPECT_EXIT(settings::get_bool("tt-size"), ::testing::ExitedWithCode(1),
              "^not a boolean: variable tt-size = \"24\"\n$");
}

TEST(TextConversions, NumbersAreReadLikeStreamExtraction) {
  struct Int_Case {
    const char* text;
    int value;
  };
  // Leading blanks are skipped and reading stops at the first character that does not fit, so
  // "3.9" gives 3. Text without a number gives 0, and a number too large for an int gives the
  // nearest limit.
  const Int_Case ints[] = {
      {"42", 42},        {"  -7", -7},      {"+5", 5},         {"24MB", 24},
      {"3.9", 3},        {"abc", 0},        {"", 0},           {"-", 0},
      {"2147483647", INT_MAX},             {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const Int_Case& c : ints) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_int(c.text), c.value);
  }
  struct Real_Case {
    const char* text;
    double value;
  };
  // The expected values are exact in binary, so they can be compared with plain equality. The
  // words "inf" and "nan" count as text without a number.
  const Real_Case reals[] = {
      {"1.5", 1.5}, {" -0.25s", -0.25}, {"1e3", 1000.0}, {"7", 7.0},
      {"x1", 0.0},  {"", 0.0},          {"inf", 0.0},    {"nan", 0.0},
  };
  for (const Real_Case& c : reals) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_real(c.text), c.value);
  }
  // Beyond the largest double, about 1.8e308; the result must not become infinity.
  EXPECT_TRUE(std::isfinite(to_real("1e999")));
  EXPECT_EQ(int_to_string(0), "0");
  EXPECT_EQ(int_to_string(-42), "-42");
  // INT_MIN has no positive counterpart in an int, so a conversion that negated the number first
  // would overflow.
  EXPECT_EQ(int_to_string(INT_MIN), "-2147483648");
  EXPECT_EQ(to_int(int_to_string(INT_MIN)), INT_MIN);
}

}  // namespace
