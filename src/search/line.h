// The principal-variation line of the search.
#pragma once

#include <algorithm>

#include "board/move.h"
#include "eval/score.h"

// A principal variation: one more move than the deepest ply.
struct Line {
  static constexpr int Capacity = Max_Ply + 1;

  int count = 0;
  Move moves[Capacity];

  void clear() { count = 0; }
  int size() const { return count; }
  Move move(int i) const { return moves[i]; }
  void add(Move m) {
    if (count < Capacity) moves[count++] = m;
  }
  // This line becomes `first` followed by `rest` (cut to the capacity).
  void set(Move first, const Line& rest) {
    moves[0] = first;
    count = 1 + std::min(rest.count, Capacity - 1);
    std::copy(rest.moves, rest.moves + (count - 1), moves + 1);
  }
};
