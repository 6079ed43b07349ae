// The transposition table: one table shared by all search threads, without
// locks, remembering for positions met in the search the best move, a bounded
// score and the depth that produced it. A generation number (the date) lets
// entries of earlier searches be replaced first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/settings.h"

// Bound types of a stored score; Exact is both bounds at once.
enum TT_Flags : int { TT_Upper = 1, TT_Lower = 2, TT_Exact = 3 };

// 16 bytes; four consecutive entries form a bucket of one cache line. An
// entry of all zeros is empty.
struct alignas(16) TT_Entry {
  std::uint32_t key;    // upper 32 bits of the position's hash key
  std::uint16_t move;   // 12-bit move index (from * 64 + to); 0 = none
  std::int16_t score;   // node-relative score
  std::uint8_t depth;
  std::uint8_t date;    // generation of the last write or refresh
  std::uint8_t flags;   // TT_Flags
};
static_assert(sizeof(TT_Entry) == 16);

// Bytes of physical memory of the machine; 0 when the system does not say.
std::uint64_t physical_memory();

// The message refusing a table of `entries` entries on a machine with `memory`
// bytes of physical memory (0: unknown, nothing refused), or nothing. A larger
// table could only be swapped out page by page while it is cleared.
std::optional<std::string> tt_size_problem(std::size_t entries, std::uint64_t memory);

class TT {
 public:
  static constexpr int Bucket_Size = 4;
  static constexpr int Dates = 16;

  // Starts with one bucket, so that probing and storing are safe even before
  // the table is given its real size.
  TT() { set_size(Bucket_Size); }

  // Allocates `entries` entries (a power of two, at least one bucket; other
  // counts are rounded down to one) and clears them. The old table is freed
  // first. If the table is larger than the physical memory or the memory
  // cannot be had, the process ends with a message on standard error and exit
  // code 1.
  void set_size(std::size_t entries = settings::tt_entries);
  // Empties every entry and resets the date to 0.
  void clear();
  // Advances the date to the next of the 16 generations.
  void inc_date();

  // Looks for the position in its bucket; the score is node-relative.
  bool probe(std::uint64_t key, int& move, int& depth, int& flags, int& score) const;
  // Starts loading the bucket of a position that is about to be probed.
  void prefetch(std::uint64_t key) const { __builtin_prefetch(bucket(key)); }
  // Stores a result; `move` is a move index or 0, `score` node-relative.
  void store(std::uint64_t key, int move, int depth, int flags, int score);

  std::size_t size() const { return entry_count; }
  int date() const { return current_date; }

 private:
  struct Free {
    std::align_val_t alignment;
    void operator()(TT_Entry* p) const;
  };

  void set_date(int date);
  TT_Entry* bucket(std::uint64_t key) const { return entries.get() + (static_cast<std::uint32_t>(key) & mask); }

  std::unique_ptr<TT_Entry[], Free> entries{nullptr, Free{std::align_val_t{64}}};
  std::size_t entry_count = 0;
  std::uint32_t mask = 0;  // bucket start: entry count - 1 with the two low bits cleared
  int current_date = 0;
  int age[Dates] = {};     // age[d] = (date - d) mod 16
};

extern TT tt;
