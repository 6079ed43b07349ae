// The evaluation weight table, its binary file form (big-endian signed 16-bit
// values, opening half then ending half) and a short text description of the
// non-zero weights from which a file is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "eval/features.h"

// A weights file or description that cannot be read or written; the message
// is the text to show.
struct Weights_Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::size_t Weights_File_Bytes = 2 * std::size_t(Weight_Count);
// Bytes after the weights are ignored, but a file more than twice as long is
// not a weights file.
inline constexpr std::size_t Max_Weights_File_Bytes = 2 * Weights_File_Bytes;

// The process-wide table: opening weight i at [i], ending weight i at
// [Half_Size + i]. Written only by the loaders below, before any search.
extern std::int32_t Weights[Weight_Count];

// The same table as it is read by the evaluation: both weights of feature i
// packed into one 64-bit value at [i], the opening weight in the low half and
// the ending weight in the high half (opening + ending * 2^32). Sums of packed
// values are packed sums, so one load and one add take a feature into both
// half sums; unpack_sums separates them.
extern std::int64_t Weight_Pairs[Half_Size];

constexpr std::int64_t pack_weights(std::int32_t opening, std::int32_t ending) {
  return opening + ending * (std::int64_t{1} << 32);
}
// The two half sums of a packed sum; exact while each fits in 32 bits.
constexpr void unpack_sums(std::int64_t packed, std::int32_t& opening, std::int32_t& ending) {
  opening = std::int32_t(std::uint32_t(std::uint64_t(packed)));
  ending = std::int32_t((packed - opening) >> 32);
}

// Fills `Weights` and `Weight_Pairs` from the first Weights_File_Bytes bytes; further bytes are
// ignored. Fewer bytes throw "error while reading file" and leave the table
// as it was.
void decode_weights(std::span<const unsigned char> bytes);
// Reads a weights file into `Weights`; throws the data-file check's message
// (base/data_file.h, at most Max_Weights_File_Bytes) or the error of
// decode_weights, leaving the table as it was.
void load_weights(const std::string& path);

// Writes a full table in file form. Throws if the table has the wrong size or
// a value does not fit in 16 bits.
void write_weights(std::ostream& out, std::span<const std::int32_t> weights);
void save_weights(const std::string& path, std::span<const std::int32_t> weights);

// Reads a description: one weight per line, "<feature> [<entry>] <opening>
// <ending>", '#' starts a comment, unlisted weights are 0. Features: men,
// first-king, further-kings, king-square <square 1..50 seen from the king's
// owner>, safe-reach, unsafe-reach, balance, window-1 .. window-10 <one digit
// per window square, most significant first: 0 own man, 1 empty or king,
// 2 opposing man>. Throws with the line number on any error.
std::vector<std::int32_t> parse_description(std::istream& in);
