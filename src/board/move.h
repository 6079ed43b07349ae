// The move word (captured set, origin, destination) and the fixed move list.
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

// Room for the moves of every position a reader accepts. A quiet move ends on
// an empty square, and each empty square is reached by at most one piece per
// direction, so n pieces of the side to move have at most 4 * (50 - n) quiet
// moves and at most 17 * n (the longest king reach): never more than 162.
// Captures are bounded by `add` itself. One score slot more holds the sort's
// sentinel.
inline constexpr int List_Capacity = 256;

// Below every score a user writes: the sort's sentinel, and the best score of
// an empty list.
inline constexpr int Empty_List_Score = -1000000000;

struct List {
  int max_captured = 0;  // pieces taken by the captures now in the list
  int count = 0;
  Move moves[List_Capacity];
  int scores[List_Capacity + 1];  // the extra slot holds the sort's sentinel

  void clear() { max_captured = 0; count = 0; }
  int size() const { return count; }
  Move move(int i) const { return moves[i]; }
  int score(int i) const { return scores[i]; }
  void set_score(int i, int s) { scores[i] = s; }

  // Drops the move if the list is full, which no legal position reaches.
  void add(Move m) { if (count < List_Capacity) moves[count++] = m; }
  void add_capture(Move m);
  void add_quiet(int from, int to) { if (max_captured == 0) add(make_move(from, to)); }
  void add_steps(Bit froms, int d);
  void add_steps_to(Bit tos, int d);
  // add_quiet(from, t) for each bit t of tos, lowest first.
  void add_quiets(int from, Bit tos);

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
  bool room_for_quiets(Bit squares) const;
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

// Quiet moves always fit (see List_Capacity), so they are stored with one
// check per call instead of one per move.
inline bool List::room_for_quiets(Bit squares) const {
  return max_captured == 0 && count + popcount(squares) <= List_Capacity;
}

inline void List::add_steps(Bit froms, int d) {
  if (!room_for_quiets(froms)) return;
  for (; froms; froms = remove_lowest(froms)) {
    int f = std::countr_zero(froms);
    moves[count++] = make_move(f, f + d);
  }
}

inline void List::add_steps_to(Bit tos, int d) {
  if (!room_for_quiets(tos)) return;
  for (; tos; tos = remove_lowest(tos)) {
    int t = std::countr_zero(tos);
    moves[count++] = make_move(t - d, t);
  }
}

inline void List::add_quiets(int from, Bit tos) {
  if (!room_for_quiets(tos)) return;
  for (; tos; tos = remove_lowest(tos)) moves[count++] = make_move(from, std::countr_zero(tos));
}

inline void List::pick_best(int first) {
  int best = first;
  for (int i = first + 1; i < count; ++i)
    if (scores[i] > scores[best]) best = i;
  std::swap(moves[first], moves[best]);
  std::swap(scores[first], scores[best]);
}
