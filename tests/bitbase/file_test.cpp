#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

#include "bitbase/file.h"
#include "support/remove_at_exit.h"
#include "tables.h"

namespace {

const int Material_1100 = bb_make_material(1, 1, 0, 0);  // 2025 entries

class File : public ::testing::Test {
 protected:
  void SetUp() override {
    init_bitbase_test_tables();
    dir_ = std::filesystem::temp_directory_path() /
           ("orvo-bbfile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "2");
    remove_at_exit(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir() const { return dir_.string() + "/"; }
  void write(int id, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(dir() + bb_file_name(id), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::filesystem::path dir_;
};

// Codes of runs of one value that add up to `total` entries, longest first.
std::vector<std::uint8_t> runs_of(std::uint32_t total, int value) {
  std::vector<std::uint8_t> bytes;
  while (total > 0) {
    int code = BB_Run_Codes - 1;
    while (Run_Lengths[code] > total) --code;
    bytes.push_back(std::uint8_t(3 * code + value));
    total -= Run_Lengths[code];
  }
  return bytes;
}

// The values of every entry, decoded the slow way.
std::vector<int> expand(const std::vector<std::uint8_t>& bytes) {
  std::vector<int> values;
  for (std::uint8_t b : bytes) values.insert(values.end(), Code_Run[b], int(b % 3));
  return values;
}

TEST_F(File, RunLengthTable) {
  const std::uint32_t first[] = {1, 1, 1, 2, 2, 2, 3, 4, 4, 5, 6, 7, 9, 11, 13, 15, 18, 22, 27, 32};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Run_Lengths[i], first[i]) << i;
  EXPECT_EQ(Run_Lengths[84], 4479450u);
  EXPECT_EQ(Code_Run[3 * 41 + 2], 1764u);
  EXPECT_EQ(Code_Value[3 * 41 + 2], 2u);
}

TEST_F(File, EveryIndexDecodesToItsRun) {
  // Random short and long runs over several blocks, ending exactly at the size.
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes;
  std::uint32_t total = 0;
  while (bb_size(Material_1100) - total > 40) {
    std::uint8_t b = std::uint8_t(random() % 30);
    bytes.push_back(b);
    total += Code_Run[b];
  }
  std::vector<std::uint8_t> tail = runs_of(bb_size(Material_1100) - total, 1);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  ASSERT_GT(bytes.size(), 2u * BB_Block_Bytes);

  BB_File file;
  ASSERT_FALSE(bb_decode(file, Material_1100, bytes, "x"));
  EXPECT_EQ(file.blocks.size(), (bytes.size() + 255) / 256 + 1);
  EXPECT_EQ(file.blocks.front(), 0u);
  EXPECT_EQ(file.blocks.back(), 2025u);
  std::vector<int> values = expand(bytes);
  for (std::uint32_t i = 0; i < 2025; ++i) ASSERT_EQ(bb_lookup(file, i), values[i]) << i;
  EXPECT_EQ(bb_lookup(file, 2024), int(bytes.back() % 3));
}

TEST_F(File, LongRunThenShortRuns) {
  std::vector<std::uint8_t> bytes = {3 * 41 + 2};
  std::vector<std::uint8_t> rest = runs_of(261, 1);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  BB_File file;
  ASSERT_FALSE(bb_decode(file, Material_1100, bytes, "x"));
  EXPECT_EQ(bb_lookup(file, 0), 2);
  EXPECT_EQ(bb_lookup(file, 1763), 2);
  EXPECT_EQ(bb_lookup(file, 1764), 1);
}

TEST_F(File, BlockIndexHasOneEntryPerStartedBlockAndTheSize) {
  // 256 and 257 one-entry runs followed by runs filling the material.
  for (std::size_t ones : {256u, 257u}) {
    std::vector<std::uint8_t> bytes(ones - 1, 0);
    std::vector<std::uint8_t> tail = runs_of(2025 - std::uint32_t(ones - 1), 2);
    // Shorten the single-entry prefix until the file has exactly `ones` bytes.
    while (bytes.size() + tail.size() > ones) {
      bytes.pop_back();
      tail = runs_of(2025 - std::uint32_t(bytes.size()), 2);
    }
    while (bytes.size() + tail.size() < ones) {
      bytes.push_back(0);
      tail = runs_of(2025 - std::uint32_t(bytes.size()), 2);
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ASSERT_EQ(bytes.size(), ones);
    BB_File file;
    ASSERT_FALSE(bb_decode(file, Material_1100, bytes, "x"));
    EXPECT_EQ(file.blocks.size(), ones == 256 ? 2u : 3u);
    std::vector<int> values = expand(bytes);
    for (std::uint32_t i = 0; i < 2025; ++i) ASSERT_EQ(bb_lookup(file, i), values[i]) << i;
  }
}

TEST_F(File, SizeOneMaterial) {
  BB_File file;
  EXPECT_FALSE(bb_decode(file, 0, {0}, "x"));
  EXPECT_EQ(bb_lookup(file, 0), 0);
  EXPECT_EQ(*bb_decode(file, 0, {0, 0}, "p"), "unmatched uncompressed size: p: 1 -> 2");
}

TEST_F(File, BadFilesAreRejectedWithTheirName) {
  std::vector<std::uint8_t> good = runs_of(2025, 2);
  std::vector<std::uint8_t> short_file(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> with_255 = good;
  with_255.insert(with_255.begin() + 1, 255);
  std::vector<std::uint8_t> with_255_only_extra = good;
  with_255_only_extra.push_back(255);  // would add nothing if 255 counted as an empty run
  std::string path = dir() + "2/1100";
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {short_file, "unmatched uncompressed size: " + path + ": 2025 -> " +
                       std::to_string(2025 - Code_Run[good.back()])},
      {{}, "unmatched uncompressed size: " + path + ": 2025 -> 0"},
      {with_255, "invalid code byte 255 at offset 1: " + path},
      {with_255_only_extra, "invalid code byte 255 at offset " + std::to_string(good.size()) + ": " + path},
  };
  for (const Case& c : cases) {
    write(Material_1100, c.bytes);
    BB_File file;
    auto error = bb_read(file, Material_1100, dir());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.message);
    EXPECT_EQ(file.size, 0u);  // nothing half-loaded
    EXPECT_EQ(bb_lookup(file, 0), 3);
  }
  BB_File file;
  EXPECT_EQ(*bb_read(file, bb_make_material(2, 0, 0, 1), dir()), "unable to open file \"" + dir() + "3/2001\"");
}

TEST_F(File, LoaderEndsTheProcessOnABadFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::uint8_t> bytes = runs_of(2025, 0);
  bytes.push_back(255);
  write(Material_1100, bytes);
  EXPECT_EXIT(bb_load(Material_1100, dir()), ::testing::ExitedWithCode(1), "invalid code byte 255 .*2/1100");
  EXPECT_EXIT(bb_load(bb_make_material(0, 1, 1, 0), dir()), ::testing::ExitedWithCode(1),
              "unable to open file \".*2/0110\"");
  write(Material_1100, runs_of(2024, 0));
  EXPECT_EXIT(bb_load(Material_1100, dir()), ::testing::ExitedWithCode(1),
              "unmatched uncompressed size: .*2/1100: 2025 -> 2024");
}

TEST_F(File, LookupStaysInsideTheLoadedBytes) {
  BB_File file;
  ASSERT_FALSE(bb_decode(file, Material_1100, runs_of(2025, 1), "x"));
  EXPECT_EQ(bb_lookup(file, 2024), 1);
  for (std::uint32_t index : {2025u, 0x7FFFFFFFu, 0xFFFFFFFFu}) EXPECT_EQ(bb_lookup(file, index), 3) << index;
  BB_File unloaded;
  EXPECT_EQ(bb_lookup(unloaded, 0), 3);
  // A block index that promises more entries than the bytes hold (as damaged
  // memory could) must not walk off the end.
  file.blocks.back() = 0xFFFFFFFFu;
  file.size = 0xFFFFFFFFu;
  EXPECT_EQ(bb_lookup(file, 0xFFFFFFF0u), 3);
}

}  // namespace
