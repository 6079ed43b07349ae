// Shared helpers for the board tests.
#pragma once

#include <random>
#include <string>

#include "board/geometry.h"
#include "board/pos.h"
#include "board/text.h"

// The bit of a text square 1..50.
inline int sq(int text_square) { return square_to_bit[text_square - 1]; }

inline Pos pos_from_fen(const std::string& fen) {
  Pos pos;
  pos.init_fen(fen);
  return pos;
}

// A random board the readers accept: distinct squares, no man on its own
// promotion row, up to `max_per_side` pieces a side, some of them kings.
inline Board random_board(std::mt19937& rng, int max_per_side, int king_percent) {
  Board b;
  b.turn = int(rng() % 2);
  for (int side = 0; side < 2; ++side) {
    int n = 1 + int(rng() % max_per_side);
    for (int placed = 0; placed < n;) {
      int s = int(rng() % 50);
      int bit_index = square_to_bit[s];
      if (has_bit(b.pieces[0] | b.pieces[1], bit_index)) continue;
      bool king = int(rng() % 100) < king_percent || is_promotion(side, bit_index);
      set_bit(b.pieces[side], bit_index);
      if (king) set_bit(b.kings, bit_index);
      ++placed;
    }
  }
  return b;
}
