/*
 * Checks how squares and moves are turned into text and back. parse_move reads a text by itself,
 * while parse_move_in uses a position to find the capture that a short text means. The writers
 * mirror this: move_to_string lists the captured squares, and move_to_short adds them only where
 * the position leaves a doubt. Malformed text throws, but a well-formed capture that matches
 * nothing or several moves gives Move_None.
 */
#include <gtest/gtest.h>

#include "board/gen.h"
#include "board/notation.h"
#include "helpers.h"

#include <random>
#include <set>

TEST(Notation, Squares) {
  EXPECT_EQ(square_to_string(sq(7)), "7");
  EXPECT_EQ(square_to_string(sq(50)), "50");
  EXPECT_EQ(parse_square("05"), sq(5));
  EXPECT_EQ(parse_square(50), sq(50));
  for (const char* bad : {"0", "51", "", "x", "1x", "100"}) {
    EXPECT_FALSE(is_square_text(bad)) << bad;
    EXPECT_THROW(parse_square(bad), Bad_Input) << bad;
  }
  EXPECT_THROW(parse_square(0), Bad_Input);
  EXPECT_THROW(parse_square(51), Bad_Input);
}

TEST(Notation, ParseMove) {
  EXPECT_EQ(parse_move("32-28"), make_move(sq(32), sq(28)));
  // Without a position the captured pieces are unknown, so this capture text yields the same word
  // as the quiet 32-28.
  EXPECT_EQ(parse_move("32x28"), make_move(sq(32), sq(28)));
  EXPECT_EQ(parse_move("05-10"), make_move(sq(5), sq(10)));
  EXPECT_EQ(parse_move("19x28x23"), make_move(sq(19), sq(28), bit(sq(23))));
  for (const char* bad : {"33-28 ", "51-46", "0-5", "32", "32-", "32+28", "-28", "32x28x", "32x28-23", "32x28x51",
                          " 32-28", "", "32x28x3"}) {
    EXPECT_THROW(parse_move(bad), Bad_Input) << bad;
  }
}

TEST(Notation, WritingFullAndShort) {
  Pos single = pos_from_fen("W:W28:B23,13");
  Move m = parse_move("28x8x13x23");
  ASSERT_TRUE(is_legal(m, single));
  EXPECT_EQ(move_to_string(m), "28x8x13x23");
  EXPECT_EQ(move_to_short(m, single), "28x8");
  EXPECT_EQ(move_to_short(parse_move("32-28"), pos_from_fen(Start_FEN)), "32-28");
}

TEST(Notation, ShortFormsReadBackOnRandomPositions) {
  // Every capture's short form resolves to that capture; where several
  // captures share origin and destination the bare form is ambiguous.
  std::mt19937 rng(17);
  bool saw_ambiguous = false;
  for (int i = 0; i < 3000; ++i) {
    Board b = random_board(rng, 12, 40);
    List list;
    gen_moves(list, b);
    for (int j = 0; j < list.size(); ++j) {
      Move m = list.move(j);
      EXPECT_EQ(parse_move(move_to_string(m)), m);
      if (!is_capture(m)) continue;
      std::string text = move_to_short(m, b);
      EXPECT_EQ(parse_move_in(text, b), m) << fen_write(b) << " " << text;
      std::string bare = square_to_string(move_from(m)) + "x" + square_to_string(move_to(m));
      if (text != bare) {
        saw_ambiguous = true;
        EXPECT_EQ(parse_move_in(bare, b), Move_None) << fen_write(b) << " " << bare;
      }
    }
  }
  // Guards the test itself: without an ambiguous capture among the random boards, the Move_None
  // check above would not have run.
  EXPECT_TRUE(saw_ambiguous);
}

TEST(Notation, ParseMoveInResolvesCaptures) {
  Pos single = pos_from_fen("W:W28:B23,13");
  EXPECT_EQ(parse_move_in("28x8", single), parse_move("28x8x13x23"));
  // A partial list of captured squares is enough if it fits: 23 is among the pieces taken. The
  // next text names 19, where the man only lands, so nothing matches.
  EXPECT_EQ(parse_move_in("28x8x23", single), parse_move("28x8x13x23"));
  EXPECT_EQ(parse_move_in("28x8x19", single), Move_None);
  EXPECT_EQ(parse_move_in("28x19", single), Move_None);
  // A quiet text gives the quiet word; legality is the caller's check.
  EXPECT_EQ(parse_move_in("28-22", single), make_move(sq(28), sq(22)));
  EXPECT_FALSE(is_legal(parse_move_in("28-22", single), single));
  EXPECT_THROW(parse_move_in("28x", single), Bad_Input);
  EXPECT_THROW(parse_move_in("28 x8", single), Bad_Input);
}
