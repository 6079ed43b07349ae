/*
 * Checks the exact message of data_file_problem for a ten-byte file, an absent path, a directory
 * and a device, then that require_data_file prints its message and exits with code 1.
 */
#include "base/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST(DataFile, OnlyReadableRegularFilesOfPlausibleSizePass) {
  const fs::path dir = fs::path(::testing::TempDir()) / "orvo_data_file_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "a_directory");
  // The unnamed stream is closed at the end of this statement, so all ten bytes are on disk before
  // a size is checked.
  std::ofstream(dir / "ten_bytes") << "0123456789";
  const std::string ten = (dir / "ten_bytes").string();
  struct Case {
    std::string path;
    std::uintmax_t max_bytes;
    std::optional<std::string> problem;
  };
  // The limit is inclusive: ten bytes pass at 10 and fail at 9.
  const Case cases[] = {
      {ten, 10, std::nullopt},
      {ten, 1000, std::nullopt},
      {ten, 9, "file too large: \"" + ten + "\" (10 bytes, at most 9)"},
      {(dir / "absent").string(), 10, "unable to open file \"" + (dir / "absent").string() + "\""},
      {(dir / "a_directory").string(), 10, "not a regular file: \"" + (dir / "a_directory").string() + "\""},
      {"/dev/zero", 10, "not a regular file: \"/dev/zero\""},
  };
  for (const Case& c : cases) EXPECT_EQ(data_file_problem(c.path, c.max_bytes), c.problem) << c.path;
  EXPECT_EXIT(require_data_file((dir / "a_directory").string(), 10), ::testing::ExitedWithCode(1),
              "^not a regular file: \".*a_directory\"\n$");
  fs::remove_all(dir);
}
