// The move word (captured set, origin, destination) and the move list.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "board/geometry.h"

// Bits 0-5: destination bit, 6-11: origin bit, 12-63: captured pieces in place.
using Move = std::uint64_t;

inline constexpr Move Move_None = 0;

// A 15-bit pseudo-random value 0..32767 from the standard generator, whatever
// the width of the platform's rand().
inline int random15() { return std::rand() & 0x7FFF; }

constexpr Move make_move(int from, int to, Bit captured = 0) {
  return captured | Move(from) << 6 | Move(to);
}
constexpr int move_from(Move m) { return int(m >> 6) & 63; }
constexpr int move_to(Move m) { return int(m) & 63; }
constexpr Bit move_captured(Move m) { return m & ~Move(0xFFF); }
constexpr bool is_capture(Move m) { return m > 4095; }
constexpr int capture_count(Move m) { return popcount(move_captured(m)); }
// The origin and destination alone, for tables that ignore captures.
constexpr int move_index(Move m) { return int(m & 0xFFF); }

// Inline room for the moves of a position. A quiet move ends on an empty
// square, and each empty square is reached by at most one piece per direction,
// so n pieces of the side to move have at most 4 * (50 - n) quiet moves and at
// most 17 * n (the longest king reach): never more than 162. Captures have no
// such small bound: kings among many loose pieces can have more than 256
// distinct majority captures. A list that needs more room moves into storage
// of its own on the heap, so only such rare positions allocate.
inline constexpr int List_Capacity = 256;

// Below every score a user writes: the sort's sentinel, and the best score of
// an empty list.
inline constexpr int Empty_List_Score = -1000000000;

struct List {
  int max_captured = 0;  // pieces taken by the captures now in the list
  int count = 0;
  int capacity = List_Capacity;
  Move* moves = inline_moves;
  int* scores = inline_scores;  // capacity + 1 slots: the extra one holds the sort's sentinel

  List() = default;
  List(const List& other) { *this = other; }
  List& operator=(const List& other);
  ~List() {
    if (moves != inline_moves) [[unlikely]] release();
  }

  void clear() { max_captured = 0; count = 0; }
  int size() const { return count; }
  Move move(int i) const { return moves[i]; }
  const Move* begin() const { return moves; }
  const Move* end() const { return moves + count; }
  int score(int i) const { return scores[i]; }
  void set_score(int i, int s) { scores[i] = s; }

  void add(Move m) {
    if (count == capacity) [[unlikely]] grow(count + 1);
    moves[count++] = m;
  }
  void add_capture(Move m);
  void add_quiet(int from, int to) { if (max_captured == 0) add(make_move(from, to)); }
  // Quiet moves are stored only while the list holds no capture: false then.
  // Otherwise makes room for n more moves and returns true.
  bool room_for_quiets(int n);
  // Quiet moves from every bit of froms to the square d away, lowest first.
  void add_steps(Bit froms, int d) {
    if (room_for_quiets(popcount(froms))) put_steps(froms, d);
  }
  void add_steps_to(Bit tos, int d);
  // The same without the checks, for a caller that has made room with
  // room_for_quiets or knows it is there: one position's quiet moves in a
  // cleared list always fit the inline room.
  void put_steps(Bit froms, int d);

  void move_to_front(int i);
  // Swaps the highest-scored of the moves from `first` on into `first`. With
  // distinct scores, picking each next move so gives the order of sort()
  // without sorting moves that are never tried.
  void pick_best(int first);
  void sort();
  void sort_by_move();
  bool contains(Move m) const { return find(m) >= 0; }
  int find(Move m) const;
  int max_score() const;
  Bit captured_common(int from, int to) const;
  Move pick_weighted(double x) const;

 private:
  Move inline_moves[List_Capacity];
  int inline_scores[List_Capacity + 1];
  // Room for at least `needed` moves on the heap, keeping the moves and
  // scores stored; release() frees that room.
  [[gnu::noinline]] void grow(int needed);
  void release();
};

// The adders and the pick run at every node of a search, so they live here to
// be inlined.

inline void List::add_capture(Move m) {
  int n = capture_count(m);
  if (n < max_captured) return;
  // Different routes taking the same pieces to the same square give the same
  // word; only long captures can have several routes, so only they are checked.
  if (n >= 4 && n == max_captured && contains(m)) return;
  if (n > max_captured) {
    max_captured = n;
    count = 0;
  }
  add(m);
}

// One room check per call instead of one per move.
inline bool List::room_for_quiets(int n) {
  if (max_captured != 0) return false;
  if (count + n > capacity) [[unlikely]] grow(count + n);
  return true;
}

inline void List::put_steps(Bit froms, int d) {
  Move* out = moves + count;
  for (; froms; froms = remove_lowest(froms)) {
    int f = std::countr_zero(froms);
    *out++ = make_move(f, f + d);
  }
  count = int(out - moves);
}

inline void List::add_steps_to(Bit tos, int d) {
  if (!room_for_quiets(popcount(tos))) return;
  for (; tos; tos = remove_lowest(tos)) {
    int t = std::countr_zero(tos);
    moves[count++] = make_move(t - d, t);
  }
}

// The running best is kept in registers and chosen without a branch: which
// move wins is data that a branch predictor cannot learn.
inline void List::pick_best(int first) {
  int best = first, best_score = scores[first];
  for (int i = first + 1; i < count; ++i) {
    const int s = scores[i];
    const bool better = s > best_score;
    best = better ? i : best;
    best_score = better ? s : best_score;
  }
  std::swap(moves[first], moves[best]);
  std::swap(scores[first], scores[best]);
}
