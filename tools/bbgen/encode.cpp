#include "encode.h"

#include <algorithm>

#include "bitbase/file.h"

namespace {

// The longest run code that fits in `room` entries (room >= 1).
int longest_run(std::uint32_t room) {
  return int(std::upper_bound(Run_Lengths, Run_Lengths + BB_Run_Codes, room) - Run_Lengths) - 1;
}

}  // namespace

std::vector<std::uint8_t> encode_runs(const Value_Table& values, std::uint32_t size) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t i = 0;
  while (i < size) {
    // The run takes the value of its first entry that matters, and may reach
    // over entries that do not matter up to the next entry of another value.
    std::uint32_t first = i;
    while (first < size && values.get(first) == 3) ++first;
    int value = first < size ? values.get(first) : 0;
    std::uint32_t needed = first < size ? first + 1 : size, limit = first;
    for (; limit < size; ++limit) {
      int v = values.get(limit);
      if (v == value) needed = limit + 1;
      else if (v != 3) break;
    }
    while (i < needed) {
      int code = longest_run(limit - i);
      bytes.push_back(std::uint8_t(3 * code + value));
      i += Run_Lengths[code];
    }
  }
  return bytes;
}
