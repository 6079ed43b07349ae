// The evaluation: each feature's index and sign, the blend of the halves,
// the drawish scaling, the clamp, the colour mirror, and the feature list
// that a trainer reads.
#include "eval/eval.h"

#include <gtest/gtest.h>

#include "eval/features.h"
#include "support.h"

namespace {

Pos position(const std::string& fen) {
  init_tables();
  Pos pos;
  pos.init_fen(fen);
  return pos;
}

// Every piece moved to square 51 - s with its colour exchanged, the other
// side to move.
Pos mirrored(const Pos& pos) {
  const auto flip = [](Bit set) {
    Bit out = 0;
    for (; set; set = remove_lowest(set)) out |= bit(square_to_bit[49 - bit_to_square[std::countr_zero(set)]]);
    return out;
  };
  Pos m;
  m.init(pos.turn ^ 1, flip(pos.piece_set(Black_Man)), flip(pos.piece_set(White_Man)),
         flip(pos.piece_set(Black_King)), flip(pos.piece_set(White_King)));
  return m;
}

// The half sums rebuilt from the listed features and the table.
struct Half_Sums {
  std::int64_t opening = 0, ending = 0;
};
Half_Sums listed_sums(const Feature_List& list) {
  Half_Sums sums;
  for (int i = 0; i < list.count; ++i) {
    sums.opening += std::int64_t(list.entries[i].value) * Weights[list.entries[i].index];
    sums.ending += std::int64_t(list.entries[i].value) * Weights[Half_Size + list.entries[i].index];
  }
  return sums;
}

struct Feature_Case {
  const char* fen;
  int index;
  int value;  // White minus Black
};

// Hand-counted features, one index each; none of these positions is scaled
// as drawish when only this weight is set.
const Feature_Case Feature_Cases[] = {
    {"W:W31,32:B1", Men_Index, 1},
    {"W:W31:B1-20", Men_Index, -19},
    {"W:WK31,K32:B1,2,3", First_King_Index, 1},
    {"W:WK31,K32:B1,2,3", Further_Kings_Index, 1},
    {"W:W31,32:BK1,K5,K10", First_King_Index, -1},
    {"W:W31,32:BK1,K5,K10", Further_Kings_Index, -2},
    // King squares from the owner's side: a white king on 46 and a black king
    // on 5 share one weight.
    {"W:WK46:B1", King_Square_Index + 45, 1},
    {"W:W31:BK5", King_Square_Index + 45, -1},
    {"B:WK46:B1", King_Square_Index + 45, 1},
    // King on 46 towards a black man on 28: 41 and 37 are safe, 32 is
    // attacked (28 can jump it onto 37), 28 holds a man.
    {"W:WK46:B28", Safe_Reach_Index, 2},
    {"W:WK46:B28", Unsafe_Reach_Index, 1},
    {"W:W23:BK5", Safe_Reach_Index, -2},
    {"W:W23:BK5", Unsafe_Reach_Index, -1},
    // A king blocks a line but its square counts as reach: White 41, 37, 32,
    // 28; Black's king on 28 reaches 17 squares including 46.
    {"W:WK46:BK28,1,2,3", Safe_Reach_Index, 4 - 17},
    {"W:WK46:BK28,1,2,3", Unsafe_Reach_Index, 0},
    // The same with both kings White: 4 + 17, each king's square in the other's reach.
    {"W:WK46,K28:B1,2,3", Safe_Reach_Index, 21},
    // Files: 31 is -7, 36 is -9, 5 is +9.
    {"W:W31,36:B5", Balance_Index, 9 - 16},
    // Window 1 (1, 2, 6, 7, 11, 12, 16, 17) for White: black man on the first
    // digit, white man on the last; Black's mirrored windows are empty.
    {"W:W17:B1", 3336 + 2187 - 1, 1},
    {"W:W17:B1", 3336, -1},
    {"W:W17:B1", 9897 - 3, 1},
    {"W:W17:B1", 29580 - 81, 1},
    {"W:W17:B1", 62385 + 6561 - 27, 1},
    {"W:W17:B1", 62385, -1},
    {"W:W17:B1", 82068, 0},
    // The same from Black's side: its man on 34 is the last square of its
    // window 1, the white man on 50 the first.
    {"W:W50:B34", 3336 + 2187 - 1, -1},
    {"W:W50:B34", 3336, 1},
    // Start position: every window pair cancels.
    {"W:W31-50:B1-20", 56 + 6560, 0},
};

TEST(EvalFeatures, EachWeightShowsItsIndexAndSign) {
  for (const Feature_Case& c : Feature_Cases) {
    const Pos pos = position(c.fen);
    // 60 in both halves is one score unit per unit of feature.
    load_table(single_weight(c.index, 60, 60));
    const int expected = pos.turn == White ? c.value : -c.value;
    EXPECT_EQ(eval(pos), expected) << c.fen << " index " << c.index;
    EXPECT_EQ(list_features(pos).value_of(c.index), c.value) << c.fen << " index " << c.index;
  }
}

TEST(EvalFeatures, ListHoldsEachIndexOnceWithoutZeros) {
  for (const char* fen : {"W:W31-50:B1-20", "W:WK46:BK28,1,2,3", "B:WK1,K2,K3,K4,K5,K6,K7,K8:BK46,K47,K48"}) {
    const Feature_List list = list_features(position(fen));
    EXPECT_EQ(list.phase, position(fen).rows_to_go());
    for (int i = 0; i < list.count; ++i) {
      EXPECT_NE(list.entries[i].value, 0) << fen;
      EXPECT_GE(list.entries[i].index, 0);
      EXPECT_LT(list.entries[i].index, Half_Size);
      for (int j = 0; j < i; ++j) EXPECT_NE(list.entries[i].index, list.entries[j].index) << fen;
    }
  }
  EXPECT_EQ(list_features(position("W:W31-50:B1-20")).count, 0);
}

TEST(EvalBlend, RoundsHalvesUpward) {
  struct Case {
    int phase, opening, ending, expected;
  };
  const Case cases[] = {
      {1, -9001, 0, -1}, {1, -9000, 0, 0}, {1, 8999, 0, 0}, {1, 9000, 0, 1},
      {1, 27000, 0, 2},  {1, -27000, 0, -1},
      {300, 60, 123456, 1},           // the start of the game reads the opening alone
      {0, 123456, 600, 10},           // no man left to advance: the ending alone
      {150, 600, 1200, 15},           // halfway
      {400, 1000000, 2000000, 11111},  // more rows to go than at the start
      {300, 2000000000, 0, 33333333},   // sums beyond 32 bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(blend(c.phase, c.opening, c.ending), c.expected) << c.phase << " " << c.opening << " " << c.ending;
}

TEST(EvalScore, BlendsScalesSignsAndClamps) {
  struct Case {
    const char* fen;
    int opening, ending;  // weight of the men difference
    int expected;
  };
  const Case cases[] = {
      // p = 21 rows to go: (21 * 600 + 279 * 6000 + 9000) / 18000.
      {"W:W31,32:B1", 600, 6000, 94},
      {"B:W31,32:B1", 600, 6000, -94},
      // Three white pieces against a black king: 1/8.
      {"W:W31,32,33:BK1", 4800, 4800, 30},
      // Four pieces, equal kings, men within one: 1/2.
      {"W:WK35,31,32,33:BK1,2,3", 4800, 4800, 40},
      {"W:WK35,31,32,33:BK1,2", 4800, 4800, 160},
      // Black ahead while White has no king: never scaled.
      {"W:W31:B1,2,3,K4", 4800, 4800, -160},
      // Black ahead with two pieces against a white king: -100 / 8 truncates to -12.
      {"W:WK46:B1,2", 3000, 3000, -12},
      {"B:WK46:B1,2", 3000, 3000, 12},
      // White ahead, Black without king: not scaled.
      {"W:WK46,31,32:B1", 4800, 4800, 80},
      // Far beyond the band, for either side to move.
      {"W:W31-50:B1", 32767, 32767, 1800},
      {"B:W31-50:B1", 32767, 32767, -1800},
      {"W:W31:B1-20", 32767, 32767, -1800},
  };
  for (const Case& c : cases) {
    load_table(single_weight(Men_Index, c.opening, c.ending));
    EXPECT_EQ(eval(position(c.fen)), c.expected) << c.fen;
  }
}

TEST(EvalScore, ZeroWeightsGiveZeroEverywhere) {
  load_table(std::vector<std::int32_t>(Weight_Count, 0));
  int positions = 0;
  for_random_positions(20, 3, [&](const Pos& pos) {
    ++positions;
    ASSERT_EQ(eval(pos), 0);
  });
  EXPECT_GT(positions, 100);
}

// With random weights, a position and its colour mirror score the same for
// the side to move, and eval equals the value rebuilt from the feature list.
TEST(EvalScore, MirrorAndFeatureListAgreeOverRandomGames) {
  std::mt19937 rng(11);
  load_table(random_weights(rng));
  int positions = 0, with_kings = 0;
  for_random_positions(150, 7, [&](const Pos& pos) {
    ++positions;
    with_kings += pos.kings != 0;
    const int score = eval(pos);
    ASSERT_TRUE(is_ordinary(score)) << score;

    const Feature_List list = list_features(pos);
    const Half_Sums sums = listed_sums(list);
    ASSERT_EQ(sums.opening, std::int32_t(sums.opening));
    ASSERT_EQ(sums.ending, std::int32_t(sums.ending));
    const int white_view = drawish_scale(blend(list.phase, std::int32_t(sums.opening), std::int32_t(sums.ending)), pos);
    ASSERT_EQ(score, clamp(pos.turn == White ? white_view : -white_view)) << fen_write(pos);

    const std::int64_t sum = list.phase * sums.opening + (Phase_Full - list.phase) * sums.ending;
    // Halves round upward, so an odd multiple of 9000 rounds apart.
    if (sum % 18000 != 9000 && sum % 18000 != -9000) {
      ASSERT_EQ(score, eval(mirrored(pos))) << fen_write(pos);
    }
  });
  EXPECT_GT(positions, 5000);
  EXPECT_GT(with_kings, 500);
}

}  // namespace
