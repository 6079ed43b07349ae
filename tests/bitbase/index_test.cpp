/*
 * Checks the numbering that maps draughts endgame positions to table entries and back, along with
 * material ids, names and table sizes. Small cases compare against worked values. The last test
 * places the pieces of a material in every way through place and all_positions, numbers each board
 * with bb_index, then walks the whole index range with bb_position, so both directions must agree.
 * The fixture has the start-up tables built before each test body runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bitbase/index.h"
#include "board/text.h"
#include "tables.h"

namespace {

class Index : public ::testing::Test {
 protected:
  void SetUp() override { init_bitbase_test_tables(); }
};

// The board turned half round with colours exchanged and the other side to
// move: text square s goes to 51 - s.
Board turned(const Board& pos) {
  Board t;
  for (int s = 0; s < 50; ++s) {
    Bit from = bit(square_to_bit[s]), to = bit(square_to_bit[49 - s]);
    for (int side : {White, Black})
      if (pos.pieces[side] & from) t.pieces[side ^ 1] |= to;
    if (pos.kings & from) t.kings |= to;
  }
  t.turn = pos.turn ^ 1;
  return t;
}

// The digits count own men, opposing men, own kings and opposing kings, in that order, so name
// needs four of them.
int material_named(const std::string& name) {
  return bb_make_material(name[0] - '0', name[1] - '0', name[2] - '0', name[3] - '0');
}

TEST_F(Index, BinomialsAndSizes) {
  EXPECT_EQ(Binomial[0][0], 1u);
  EXPECT_EQ(Binomial[5][6], 0u);
  EXPECT_EQ(Binomial[50][6], 15890700u);
  EXPECT_EQ(Binomial[45][3], 14190u);
  EXPECT_EQ(bb_size(material_named("1100")), 2025u);
  EXPECT_EQ(bb_size(material_named("0011")), 50u * 49u);
  // Men have 45 squares each, as they cannot stand on their crowning row, and kings use what the
  // men leave: C(45,2) = 990 pairs, 45 squares for the opposing man, 50 - 3 = 47 for the king.
  EXPECT_EQ(bb_size(material_named("2101")), 990u * 45u * 47u);
  EXPECT_EQ(bb_size(material_named("1122")), 2364147000u);
}

TEST_F(Index, NamesAndFileNames) {
  int id = bb_make_material(2, 1, 0, 1);
  EXPECT_EQ(id, 2 << 9 | 1 << 6 | 1);
  EXPECT_EQ(bb_material_name(id), "2101");
  EXPECT_EQ(bb_file_name(id), "4/2101");
  EXPECT_EQ(bb_file_name(material_named("0033")), "6/0033");
  EXPECT_EQ(bb_swap_sides(id), material_named("1210"));
}

TEST_F(Index, MaterialIsSeenFromTheSideToMove) {
  EXPECT_EQ(bb_material_name(bb_material(fen_read("W:W31,32,K40:BK1"))), "2011");
  EXPECT_EQ(bb_material_name(bb_material(fen_read("B:W31,32,K40:BK1"))), "0211");
  EXPECT_EQ(bb_material_name(bb_material(fen_read("B:W31:B5,6,K7,K8"))), "2120");
}

TEST_F(Index, KnownIndices) {
  struct Case {
    const char* fen;
    const char* material;
    std::uint32_t index;
  };
  // Own men are numbered from square 50 down and opposing men from square 1 up: W33 gives 17 and
  // B12 gives 11, so the index is 17 * 45 + 11. An opposing king skips squares already taken, so
  // BK50 beside WK1 is 48, not 49.
  const Case cases[] = {
      {"W:W50:B1", "1100", 0},
      {"W:W6:B45", "1100", 2024},
      {"W:W33:B12", "1100", 17 * 45 + 11},
      {"B:W39:B18", "1100", 17 * 45 + 11},  // the same position turned, colours exchanged
      {"W:WK49,K50:BK1", "0021", 0},
      {"W:WK50:BK1", "0011", 0},
      {"W:WK50:BK49", "0011", 48},
      {"W:WK1:BK50", "0011", 49 * 49 + 48},
  };
  for (const Case& c : cases) {
    Board pos = fen_read(c.fen);
    int id = bb_material(pos);
    EXPECT_EQ(bb_material_name(id), c.material) << c.fen;
    EXPECT_EQ(bb_index(id, pos), c.index) << c.fen;
  }
}

// The size 2364147000 lies above 2^31 but fits 32 unsigned bits, so the samples include 0x80000000
// and its successor, where signed arithmetic would go wrong.
TEST_F(Index, LargestMaterialUsesTheWholeUnsignedRange) {
  int id = material_named("1122");
  std::uint32_t size = bb_size(id);
  for (std::uint32_t index : {size - 1, 0x80000000u, 0x80000001u, 2000000000u, 0u}) {
    Board pos;
    ASSERT_TRUE(bb_position(id, index, pos)) << index;
    EXPECT_EQ(bb_material(pos), id);
    EXPECT_EQ(bb_index(id, pos), index);
    EXPECT_EQ(bb_index(id, turned(pos)), index);
  }
}

// Places `count` pieces of one kind on the allowed squares in every way.
void place(Bit allowed, int count, Bit taken, std::vector<Bit>& out, Bit chosen = 0, int from = 0) {
  // A count of 0 yields one empty set, which keeps the nested loops in all_positions running for
  // kinds the material lacks.
  if (count == 0) return out.push_back(chosen);
  for (int s = from; s < 50; ++s) {
    Bit b = bit(square_to_bit[s]);
    // Going on from s + 1 picks squares in rising order, so a set of like pieces comes out once.
    if ((allowed & b) && !(taken & b)) place(allowed, count - 1, taken, out, chosen | b, s + 1);
  }
}

// Every position of the material, White to move, found by placing the pieces.
std::vector<Board> all_positions(int id) {
  const Bit men_white = Board_Mask & ~Row_Mask[0], men_black = Board_Mask & ~Row_Mask[9];
  std::vector<Board> positions;
  std::vector<Bit> own_men, opp_men, own_kings, opp_kings;
  place(men_white, bb_own_men(id), 0, own_men);
  for (Bit om : own_men) {
    opp_men.clear();
    place(men_black, bb_opp_men(id), om, opp_men);
    for (Bit pm : opp_men) {
      own_kings.clear();
      place(Board_Mask, bb_own_kings(id), om | pm, own_kings);
      for (Bit ok : own_kings) {
        opp_kings.clear();
        place(Board_Mask, bb_opp_kings(id), om | pm | ok, opp_kings);
        for (Bit pk : opp_kings) {
          Board pos;
          pos.pieces[White] = om | ok;
          pos.pieces[Black] = pm | pk;
          pos.kings = ok | pk;
          pos.turn = White;
          positions.push_back(pos);
        }
      }
    }
  }
  return positions;
}

TEST_F(Index, IndexIsABijectionOntoTheValidEntries) {
  for (const char* name : {"1100", "0011", "2001", "1011", "0120", "1101", "0021", "3000" /* no opponent */}) {
    int id = material_named(name);
    std::uint32_t size = bb_size(id);
    std::vector<bool> seen(size, false);
    std::uint64_t placed = 0;
    for (const Board& pos : all_positions(id)) {
      std::uint32_t index = bb_index(id, pos);
      ASSERT_LT(index, size) << name;
      ASSERT_FALSE(seen[index]) << name << " index " << index << " twice";
      seen[index] = true;
      ASSERT_EQ(bb_index(id, turned(pos)), index) << name;
      ++placed;
    }
    std::uint64_t valid = 0;
    for (std::uint32_t index = 0; index < size; ++index) {
      Board pos;
      if (!bb_position(id, index, pos)) {
        ASSERT_FALSE(seen[index]) << name;
        // Only entries where an own and an opposing man share a square hold no position.
        ASSERT_GT(bb_own_men(id) * bb_opp_men(id), 0) << name;
        continue;
      }
      ++valid;
      ASSERT_TRUE(seen[index]) << name << " " << index;
      ASSERT_EQ(bb_material(pos), id);
      ASSERT_EQ(bb_index(id, pos), index);
    }
    // For 1100, 2025 entries less the 40 squares open to both men leave 1985 on either side.
    EXPECT_EQ(valid, placed) << name;
  }
}

}  // namespace
