/*
 * Tests a path in a fixed order (exists, regular file, size, can be opened) and reports the first
 * problem as text. require_data_file turns that text into an exit, so its callers continue only
 * with a path that passed.
 */
#include "base/data_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

std::optional<std::string> data_file_problem(const std::string& path, std::uintmax_t max_bytes) {
  const std::string quoted = "\"" + path + "\"";
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return "unable to open file " + quoted;
  // Checked before the open, which could block on a named pipe.
  if (!std::filesystem::is_regular_file(status)) return "not a regular file: " + quoted;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return "unable to open file " + quoted;
  // A file of exactly max_bytes is accepted.
  if (size > max_bytes)
    return "file too large: " + quoted + " (" + std::to_string(size) + " bytes, at most " +
           std::to_string(max_bytes) + ")";
  if (!std::ifstream(path, std::ios::binary)) return "unable to open file " + quoted;
  return std::nullopt;
}

void require_data_file(const std::string& path, std::uintmax_t max_bytes) {
  if (auto problem = data_file_problem(path, max_bytes)) {
    std::cerr << *problem << std::endl;
    std::exit(1);
  }
}
