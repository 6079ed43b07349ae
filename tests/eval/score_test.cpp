/*
 * Checks how win and loss scores shift by ply on their way into the table and back, and how
 * ordinary scores are kept within -1800..1800.
 */
#include "eval/score.h"

#include <gtest/gtest.h>

namespace {

TEST(Scores, TableConversionsMoveOnlyWinsAndLosses) {
  struct Case {
    Score root_relative;
    int ply;
    Score node_relative;
  };
  // 1895 at ply 5 is stored as 1900 and -1895 as -1900, while 1800 is still ordinary and stays
  // put.
  const Case cases[] = {
      {1895, 5, 1900},  {-1895, 5, -1900}, {1998, 2, 2000}, {-1998, 2, -2000},
      {1801, 0, 1801},  {1800, 7, 1800},   {-1800, 7, -1800}, {0, 9, 0},
      {-37, 40, -37},   {1990, 10, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root_relative);
    EXPECT_EQ(score_to_tt(c.root_relative, c.ply), c.node_relative);
    EXPECT_EQ(score_from_tt(c.node_relative, c.ply), c.root_relative);
  }
}

TEST(Scores, BandAndOrdinaryArithmetic) {
  EXPECT_TRUE(is_ordinary(1800));
  EXPECT_TRUE(is_ordinary(-1800));
  EXPECT_FALSE(is_ordinary(1801));
  EXPECT_FALSE(is_ordinary(-1801));
  EXPECT_EQ(loss(0), -2000);
  EXPECT_EQ(loss(7), -1993);
  EXPECT_EQ(clamp(2500), 1800);
  EXPECT_EQ(clamp(-1900), -1800);
  EXPECT_EQ(clamp(12), 12);
  // 1850 lies outside the band and ignores the addend; 1790 + 40 stops at 1800.
  EXPECT_EQ(add_ordinary(1850, -40), 1850);
  EXPECT_EQ(add_ordinary(-1990, 100), -1990);
  EXPECT_EQ(add_ordinary(1790, 40), 1800);
  EXPECT_EQ(add_ordinary(-1790, -40), -1800);
  EXPECT_EQ(add_ordinary(100, -15), 85);
}

}  // namespace
