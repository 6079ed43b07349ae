/*
 * Checks the board tables and bit helpers: square and bit numbering, row and column masks,
 * neighbours, diagonals, king reach and bit counts. Expected values are mostly written as text
 * squares through sq, which turns 1 to 50 into bit numbers. Some properties are checked for all
 * squares, such as masks staying on the board; others follow hand-picked lines.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/geometry.h"
#include "helpers.h"

TEST(Geometry, SquareAndBitNumbering) {
  const int squares[][2] = {{1, 6}, {10, 15}, {11, 17}, {41, 50}, {50, 59}};
  // Bits start at 6 and skip one after every ten squares: square 10 is bit 15, square 11 is bit
  // 17, and 16, 27, 38 and 49 stay unused.
  for (auto [text, b] : squares) EXPECT_EQ(square_to_bit[text - 1], b) << text;
  for (int b : {0, 1, 2, 3, 4, 5, 16, 27, 38, 49, 60, 61, 62, 63, 64, 65}) {
    EXPECT_EQ(bit_to_square[b], -1) << b;
    EXPECT_FALSE(is_square(b)) << b;
  }
  Bit all = 0;
  for (int s = 0; s < 50; ++s) {
    EXPECT_EQ(bit_to_square[square_to_bit[s]], s);
    set_bit(all, square_to_bit[s]);
  }
  EXPECT_EQ(all, Board_Mask);
  EXPECT_EQ(bit_row[sq(6)], 1);
  EXPECT_EQ(bit_col[sq(6)], 0);
  EXPECT_EQ(bit_col[sq(1)], 1);
  EXPECT_EQ(bit_col[sq(50)], 8);
  EXPECT_EQ(bit_row[sq(46)], 9);
}

TEST(Geometry, RowAndColumnMasksPartitionTheBoard) {
  Bit rows = 0, cols = 0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(popcount(Row_Mask[i]), 5);
    EXPECT_EQ(popcount(Col_Mask[i]), 5);
    // No overlap here and a full union at the end together give a partition.
    EXPECT_EQ(rows & Row_Mask[i], 0u);
    EXPECT_EQ(cols & Col_Mask[i], 0u);
    rows |= Row_Mask[i];
    cols |= Col_Mask[i];
    for (int s = 0; s < 50; ++s) {
      int b = square_to_bit[s];
      EXPECT_EQ(has_bit(Row_Mask[i], b), bit_row[b] == i);
      EXPECT_EQ(has_bit(Col_Mask[i], b), bit_col[b] == i);
    }
  }
  EXPECT_EQ(rows, Board_Mask);
  EXPECT_EQ(cols, Board_Mask);
  EXPECT_EQ(Promotion_Mask[White], Row_Mask[Promotion_Row[White]]);
  EXPECT_EQ(Promotion_Mask[Black], Row_Mask[Promotion_Row[Black]]);
}

TEST(Geometry, NeighboursAtTheEdges) {
  // Square 6 is bit 11 on the left edge: 11 - 6 = 5 and 11 + 5 = 16 are both off the board, so
  // step returns an empty mask.
  EXPECT_EQ(step(sq(6), NW), 0u);  // bit 5
  EXPECT_EQ(step(sq(6), SW), 0u);  // the ghost bit 16
  EXPECT_EQ(Neighbours[sq(6)], bit(sq(1)) | bit(sq(11)));
  EXPECT_EQ(Neighbours[sq(5)], bit(sq(10)));
  EXPECT_EQ(popcount(Neighbours[sq(28)]), 4);
  for (int s = 0; s < 50; ++s) {
    int b = square_to_bit[s];
    EXPECT_EQ(Neighbours[b] & ~Board_Mask, 0u);
    EXPECT_EQ(Lines[b] & ~Board_Mask, 0u);
    EXPECT_EQ(Jump_Lines[b] & ~Lines[b], 0u);
    EXPECT_EQ(Neighbours[b] & ~Lines[b], 0u);
  }
}

TEST(Geometry, LongDiagonalLines) {
  Bit diagonal = 0;
  for (int t : {41, 37, 32, 28, 23, 19, 14, 10, 5}) set_bit(diagonal, sq(t));
  EXPECT_EQ(Lines[sq(46)], diagonal);
  // Square 5 ends the line, so a piece there has nothing behind it to land on and drops out of
  // Jump_Lines.
  EXPECT_EQ(Jump_Lines[sq(46)], diagonal & ~bit(sq(5)));
  EXPECT_EQ(Between[sq(46)][sq(5)], diagonal & ~bit(sq(5)));
  EXPECT_EQ(Line_Step[sq(46)][sq(5)], NE);
  EXPECT_EQ(Line_Step[sq(5)][sq(46)], SW);
  EXPECT_EQ(Between[sq(46)][sq(41)], 0u);
  EXPECT_EQ(Behind[sq(46)][sq(28)], bit(sq(23)) | bit(sq(19)) | bit(sq(14)) | bit(sq(10)) | bit(sq(5)));
  // Not on a common line.
  EXPECT_EQ(Between[sq(46)][sq(47)], 0u);
  EXPECT_EQ(Line_Step[sq(46)][sq(47)], 0);
  EXPECT_EQ(Line_Step[sq(1)][sq(50)], 0);
}

TEST(Geometry, KingReachStopsAtTheFirstPieceOfEachLine) {
  Bit occ = bit(sq(32)) | bit(sq(14));
  Bit reach = king_reach(sq(46), occ);
  // The first piece on the line counts as reached; what lies behind it does not.
  EXPECT_EQ(reach, bit(sq(41)) | bit(sq(37)) | bit(sq(32)));
  reach = king_reach(sq(28), occ);
  EXPECT_TRUE(has_bit(reach, sq(32)));
  EXPECT_FALSE(has_bit(reach, sq(37)));
  EXPECT_TRUE(has_bit(reach, sq(14)));
  EXPECT_FALSE(has_bit(reach, sq(10)));
  EXPECT_TRUE(has_bit(reach, sq(6)) && has_bit(reach, sq(50)));  // the other diagonal is open
  EXPECT_EQ(king_reach(sq(28), 0), Lines[sq(28)]);
}

TEST(Geometry, HardwareCountsMatchTheTable) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    Bit x = rng() & rng();
    int table = Popcount16[x & 0xFFFF] + Popcount16[(x >> 16) & 0xFFFF] + Popcount16[(x >> 32) & 0xFFFF] +
                Popcount16[x >> 48];
    EXPECT_EQ(popcount(x), table);
    if (x) {
      EXPECT_TRUE(has_bit(x, lowest_bit(x)));
      EXPECT_EQ(x & bits_below(lowest_bit(x)), 0u);
    }
  }
  // A result of 0 can mean bit 0 or an empty mask, so callers must tell the two apart themselves.
  EXPECT_EQ(lowest_bit(0), 0);
}
