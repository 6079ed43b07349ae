#include "encode.h"

#include <algorithm>
#include <bit>

#include "bitbase/file.h"

namespace {

constexpr std::uint64_t Low_Bits = 0x5555555555555555ULL;  // the low bit of every 2-bit entry
constexpr std::uint64_t Pattern[4] = {0, Low_Bits, Low_Bits << 1, ~0ULL};

// The longest run code that fits in `room` entries (room >= 1).
int longest_run(std::uint32_t room) {
  return int(std::upper_bound(Run_Lengths, Run_Lengths + BB_Run_Codes, room) - Run_Lengths) - 1;
}

// The entries of a word that hold `value`, as the low bit of each 2-bit entry.
std::uint64_t holding(std::uint64_t word, int value) {
  std::uint64_t x = word ^ Pattern[value];
  return ~(x | x >> 1) & Low_Bits;
}
// The entries of a word that matter (not 3) and do not hold `value`; value 3 gives every entry that matters.
std::uint64_t others(std::uint64_t word, int value) { return ~holding(word, 3) & ~holding(word, value) & Low_Bits; }

// The first entry from `from` on whose word bits `select` marks, or `size`.
template <class Select>
std::uint32_t first_from(const Value_Table& values, std::uint32_t from, std::uint32_t size, Select select) {
  if (from >= size) return size;
  std::size_t w = from / 32;
  std::uint64_t marked = select(values.word(w)) & (~0ULL << 2 * (from % 32));
  while (!marked) {
    if (++w >= values.words()) return size;
    marked = select(values.word(w));
  }
  return std::min<std::uint64_t>(size, w * 32 + std::countr_zero(marked) / 2);
}

// The last entry up to `to` (inclusive) that `select` marks; one must exist.
template <class Select>
std::uint32_t last_up_to(const Value_Table& values, std::uint32_t to, Select select) {
  std::size_t w = to / 32;
  std::uint64_t marked = select(values.word(w)) & (~0ULL >> (62 - 2 * (to % 32)));
  while (!marked) marked = select(values.word(--w));
  return std::uint32_t(w * 32 + (63 - std::countl_zero(marked)) / 2);
}

}  // namespace

std::vector<std::uint8_t> encode_runs(const Value_Table& values, std::uint32_t size) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t i = 0;
  while (i < size) {
    // The run takes the value of its first entry that matters, and may reach
    // over entries that do not matter up to the next entry of another value.
    std::uint32_t first = first_from(values, i, size, [](std::uint64_t w) { return others(w, 3); });
    int value = first < size ? values.get(first) : 0;
    std::uint32_t needed = size, limit = size;
    if (first < size) {
      limit = first_from(values, first, size, [&](std::uint64_t w) { return others(w, value); });
      needed = last_up_to(values, limit - 1, [&](std::uint64_t w) { return holding(w, value); }) + 1;
    }
    while (i < needed) {
      int code = longest_run(limit - i);
      bytes.push_back(std::uint8_t(3 * code + value));
      i += Run_Lengths[code];
    }
  }
  return bytes;
}
