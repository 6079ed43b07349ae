// Removes a test's scratch directory when the test process ends, also when it
// ends by exit(): a threadsafe death test re-runs its test in a child process
// up to the statement that exits, so the child makes the same kind of
// directory (named by its own pid) and never reaches TearDown.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

inline void remove_at_exit(const std::filesystem::path& dir) {
  static std::vector<std::filesystem::path> dirs;
  static const bool registered = [] {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& d : dirs) std::filesystem::remove_all(d, ignored);
    });
    return true;
  }();
  (void)registered;
  dirs.push_back(dir);
}
