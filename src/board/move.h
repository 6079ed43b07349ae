// The move word (captured set, origin, destination) and the fixed move list.
#pragma once

#include <cstdint>
#include <cstdlib>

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

// Room for every position a reader accepts: 40 kings of one side on an open
// board stay far below this, and one slot is kept for the sort's sentinel.
inline constexpr int List_Capacity = 256;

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

  void add(Move m) { if (count < List_Capacity) moves[count++] = m; }
  void add_capture(Move m);
  void add_quiet(int from, int to) { if (max_captured == 0) add(make_move(from, to)); }
  void add_steps(Bit froms, int d);
  void add_steps_to(Bit tos, int d);

  void move_to_front(int i);
  void sort();
  void sort_by_move();
  bool contains(Move m) const { return find(m) >= 0; }
  int find(Move m) const;
  int max_score() const;
  Bit captured_common(int from, int to) const;
  Move pick_weighted(double x) const;
};
