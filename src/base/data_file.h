// The one check every loader makes before it reads a data file: the path must
// name a regular file that can be opened for reading and whose size is
// plausible for its kind, so that a directory, a device or an oversized file
// is refused with one line instead of being read as data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Nothing when `path` is a readable regular file of at most `max_bytes`
// bytes; otherwise the one-line message naming the path.
std::optional<std::string> data_file_problem(const std::string& path, std::uintmax_t max_bytes);

// The same check; a problem is written to standard error and ends the process
// with exit code 1.
void require_data_file(const std::string& path, std::uintmax_t max_bytes);
