// Work tables of the generator, shared by all its threads: packed 2-bit
// values and bitmaps, both written with atomic OR so that threads may mark
// entries of the same word at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// 0 not decided (or draw), 1 loss, 2 win, 3 no entry that is ever looked up.
// Entry i lives in bits 2 (i % 32) and 2 (i % 32) + 1 of word i / 32.
class Value_Table {
 public:
  explicit Value_Table(std::uint32_t size = 0) : words_((std::uint64_t(size) + 31) / 32, 0) {}
  int get(std::uint32_t i) const {
    return int(ref(i / 32).load(std::memory_order_relaxed) >> shift(i) & 3);
  }
  // Only ever turns a 0 into a value, or any value into 3.
  void set(std::uint32_t i, int v) { ref(i / 32).fetch_or(std::uint64_t(v) << shift(i), std::memory_order_relaxed); }
  // Asks for the word of entry i ahead of a get, so that several misses overlap.
  void prefetch(std::uint32_t i) const { __builtin_prefetch(&words_[i / 32]); }
  // Whole words, for passes over all entries; a word is written by one thread only.
  std::uint64_t word(std::size_t w) const { return words_[w]; }
  void set_word(std::size_t w, std::uint64_t value) { words_[w] = value; }
  std::size_t words() const { return words_.size(); }

 private:
  static int shift(std::uint32_t i) { return 2 * int(i % 32); }
  std::atomic_ref<std::uint64_t> ref(std::size_t w) const {
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(words_[w]));
  }
  std::vector<std::uint64_t> words_;
};

class Bitmap {
 public:
  explicit Bitmap(std::uint32_t size) : words_((std::uint64_t(size) + 63) / 64, 0) {}
  void set(std::uint32_t i) {
    std::atomic_ref<std::uint64_t>(words_[i / 64]).fetch_or(std::uint64_t{1} << (i % 64), std::memory_order_relaxed);
  }
  bool test(std::uint32_t i) const {
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(words_[i / 64])).load(std::memory_order_relaxed) >>
               (i % 64) &
           1;
  }
  // Whole words, for walking the set bits of a range; read once all writers are done.
  std::uint64_t word(std::size_t w) const { return words_[w]; }
  void set_word(std::size_t w, std::uint64_t value) { words_[w] = value; }
  std::size_t words() const { return words_.size(); }
  void swap(Bitmap& other) { words_.swap(other.words_); }
  // Gives the memory back once the map is no longer needed.
  void release() { std::vector<std::uint64_t>().swap(words_); }

 private:
  std::vector<std::uint64_t> words_;
};
