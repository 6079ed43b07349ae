#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

#include <unistd.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

TT tt;

namespace {

// A bucket is one cache line; a large table is aligned to huge pages so that
// the system can back it with them and spare the search most TLB misses.
constexpr std::size_t Cache_Line = 64;
constexpr std::size_t Huge_Page = std::size_t{2} << 20;

// Every field is read and written as one relaxed access of its own width:
// threads may mix fields of two positions in one entry, but never tear a field.
template <class T>
T load(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <class T>
void save(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace

void TT::Free::operator()(TT_Entry* p) const { ::operator delete[](p, alignment); }

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && page_size > 0 ? std::uint64_t(pages) * std::uint64_t(page_size) : 0;
}

std::optional<std::string> tt_size_problem(std::size_t entries, std::uint64_t memory) {
  const std::uint64_t bytes = std::uint64_t(entries) * sizeof(TT_Entry);
  if (memory == 0 || bytes <= memory) return std::nullopt;
  return "the transposition table of " + std::to_string(entries) + " entries (" + std::to_string(bytes >> 20) +
         " MiB) is larger than the physical memory (" + std::to_string(memory >> 20) + " MiB): lower tt-size";
}

void TT::set_size(std::size_t entries_wanted) {
  std::size_t count = std::bit_floor(std::max<std::size_t>(entries_wanted, Bucket_Size));
  if (auto problem = tt_size_problem(count, physical_memory())) {
    std::cerr << *problem << std::endl;
    std::exit(1);
  }
  entries.reset();
  entry_count = 0;
  void* memory = nullptr;
  const std::size_t bytes = count * sizeof(TT_Entry);
  const std::align_val_t alignment{bytes >= Huge_Page ? Huge_Page : Cache_Line};
  if (count <= std::numeric_limits<std::size_t>::max() / sizeof(TT_Entry))
    memory = ::operator new[](bytes, alignment, std::nothrow);
  if (memory == nullptr) {
    std::cerr << "unable to allocate the transposition table of " << count << " entries ("
              << (count >> 16) << " MiB)" << std::endl;
    std::exit(1);
  }
#ifdef MADV_HUGEPAGE
  if (bytes >= Huge_Page) ::madvise(memory, bytes, MADV_HUGEPAGE);  // a hint; failure is harmless
#endif
  entries = std::unique_ptr<TT_Entry[], Free>(static_cast<TT_Entry*>(memory), Free{alignment});
  entry_count = count;
  // Keys index with their low 32 bits, so larger tables use only 2^32 entries.
  mask = static_cast<std::uint32_t>(std::min<std::size_t>(count - 1, 0xFFFFFFFF)) & ~3u;
  clear();
}

void TT::clear() {
  // Called only while no search runs, so plain writes are safe here.
  std::memset(static_cast<void*>(entries.get()), 0, entry_count * sizeof(TT_Entry));
  set_date(0);
}

void TT::inc_date() { set_date((current_date + 1) % Dates); }

void TT::set_date(int date) {
  current_date = date;
  for (int d = 0; d < Dates; d++) age[d] = (date - d + Dates) % Dates;
}

bool TT::probe(std::uint64_t key, int& move, int& depth, int& flags, int& score) const {
  const std::uint32_t lock = static_cast<std::uint32_t>(key >> 32);
  TT_Entry* b = bucket(key);
  for (int i = 0; i < Bucket_Size; i++) {
    TT_Entry& e = b[i];
    if (load(e.key) != lock) continue;
    move = load(e.move);
    depth = load(e.depth);
    flags = load(e.flags);
    score = load(e.score);
    return true;
  }
  return false;
}

void TT::store(std::uint64_t key, int move, int depth, int flags, int score) {
  const std::uint32_t lock = static_cast<std::uint32_t>(key >> 32);
  const auto new_depth = static_cast<std::uint8_t>(std::clamp(depth, 0, 255));
  const auto new_score = static_cast<std::int16_t>(score);
  const auto date = static_cast<std::uint8_t>(current_date);
  TT_Entry* b = bucket(key);

  for (int i = 0; i < Bucket_Size; i++) {
    TT_Entry& e = b[i];
    if (load(e.key) != lock) continue;
    const std::uint8_t old_depth = load(e.depth);
    if (old_depth > new_depth) {
      save(e.date, date);  // a deeper result stays; it is merely still current
      return;
    }
    if (move == 0) move = load(e.move);
    // A lower and an upper bound at the same depth and score make it exact.
    if (old_depth == new_depth && load(e.score) == new_score) flags |= load(e.flags);
    save(e.move, static_cast<std::uint16_t>(move));
    save(e.depth, new_depth);
    save(e.date, date);
    save(e.flags, static_cast<std::uint8_t>(flags));
    save(e.score, new_score);
    return;
  }

  // Replace the entry of the oldest search, the shallowest among equals, the
  // earliest on ties.
  TT_Entry* victim = b;
  int victim_value = std::numeric_limits<int>::min();
  for (int i = 0; i < Bucket_Size; i++) {
    const int value = age[load(b[i].date) % Dates] * 256 - load(b[i].depth);
    if (value > victim_value) {
      victim = &b[i];
      victim_value = value;
    }
  }
  save(victim->key, lock);
  save(victim->move, static_cast<std::uint16_t>(move));
  save(victim->depth, new_depth);
  save(victim->date, date);
  save(victim->flags, static_cast<std::uint8_t>(flags));
  save(victim->score, new_score);
}
