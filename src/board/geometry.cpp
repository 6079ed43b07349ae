/*
 * Fills the run-time board tables: 16-bit popcounts, row and column masks, and the line tables
 * that king_reach reads. The line tables come from walking the four diagonals out of every square.
 * init_board_tables must run before any lookup, since the tables hold zeros until then.
 */
#include "board/geometry.h"

std::uint8_t Popcount16[65536];
Bit Row_Mask[10];
Bit Col_Mask[10];
Bit Neighbours[Bit_Count];
Bit Jump_Lines[Bit_Count];
Bit Lines[Bit_Count];
Bit Behind[64][64];
Bit Between[64][64];
int Line_Step[64][64];

void init_board_tables() {
  for (int v = 0; v < 65536; ++v) {
    int n = 0;
    for (unsigned x = v; x; x &= x - 1) ++n;
    Popcount16[v] = std::uint8_t(n);
  }
  for (int i = 0; i < 5; ++i) {
    Bit even_col = 0, odd_col = 0;
    for (int j = 0; j < 5; ++j) {
      set_bit(even_col, 11 + i + 11 * j);
      set_bit(odd_col, 6 + i + 11 * j);
    }
    Col_Mask[2 * i] = even_col;
    Col_Mask[2 * i + 1] = odd_col;
    Row_Mask[2 * i] = Row_Mask[2 * i + 1] = 0;
    for (int j = 0; j < 5; ++j) {
      set_bit(Row_Mask[2 * i], 6 + 11 * i + j);
      set_bit(Row_Mask[2 * i + 1], 11 + 11 * i + j);
    }
  }
  for (auto& row : Behind)
    for (Bit& x : row) x = 0;
  for (auto& row : Between)
    for (Bit& x : row) x = 0;
  for (auto& row : Line_Step)
    for (int& x : row) x = 0;
  for (int b = 0; b < Bit_Count; ++b) Neighbours[b] = Jump_Lines[b] = Lines[b] = 0;

  for (int s = 0; s < 50; ++s) {
    int a = square_to_bit[s];
    for (int d : Dirs) {
      int n = a + d;
      if (is_square(n)) set_bit(Neighbours[a], n);
      // A piece on l can be jumped only if a square lies beyond it, so the last square of a line
      // is left out.
      for (int l = n; is_square(l) && is_square(l + d); l += d) {
        set_bit(Jump_Lines[a], l);
        for (int y = l + d; is_square(y); y += d) set_bit(Behind[a][l], y);
      }
      Bit path = 0;
      for (int l = n; is_square(l); l += d) {
        set_bit(Lines[a], l);
        // Stored before l joins the path, which keeps both ends out: Between[6][18] holds bit 12
        // alone.
        Between[a][l] = path;
        Line_Step[a][l] = d;
        set_bit(path, l);
      }
    }
  }
}
