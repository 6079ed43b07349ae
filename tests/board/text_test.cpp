/*
 * Checks the tokenizer and the three text forms of a board: FEN, Kiv and DXP. Valid text is
 * compared with boards built bit by bit or with the same position in another form, and random
 * boards are written and read back. The readers throw Bad_Input both for broken syntax and for
 * boards that break the rules on pieces, such as two on one square or a man on its crowning row.
 */
#include <gtest/gtest.h>

#include <random>

#include "board/text.h"
#include "helpers.h"

TEST(Tokenizer, SplitsDigitRunsAndSingleCharacters) {
  Tokenizer t("W:K12-345, x");
  std::vector<std::string> tokens;
  while (!t.at_end()) tokens.push_back(t.next_token());
  EXPECT_EQ(tokens, (std::vector<std::string>{"W", ":", "K", "12", "-", "345", ",", " ", "x"}));
  EXPECT_EQ(t.next_token(), "");
  EXPECT_EQ(t.get_char(), '\0');
  // Reading at the end does not advance, so one step back lands on the last real character, x.
  t.unget();
  EXPECT_EQ(t.get_char(), 'x');
  EXPECT_TRUE(is_number("0042"));
  EXPECT_FALSE(is_number(""));
  EXPECT_FALSE(is_number("4a"));
}

TEST(Fen, ReadsValidText) {
  Board start = fen_read(Start_FEN);
  EXPECT_EQ(start.turn, White);
  EXPECT_EQ(start.kings, 0u);
  EXPECT_EQ(popcount(start.pieces[White]), 20);
  EXPECT_TRUE(has_bit(start.pieces[White], sq(31)) && has_bit(start.pieces[Black], sq(20)));
  EXPECT_EQ(fen_read("B:W31-50:B1-20").turn, Black);

  Board b = fen_read("B:W18,24,27,K36-38:BK3,12-14");
  EXPECT_EQ(b.pieces[White], bit(sq(18)) | bit(sq(24)) | bit(sq(27)) | bit(sq(36)) | bit(sq(37)) | bit(sq(38)));
  // A K before a range covers the whole range, so 36, 37 and 38 are all kings.
  EXPECT_EQ(b.kings, bit(sq(36)) | bit(sq(37)) | bit(sq(38)) | bit(sq(3)));
  EXPECT_EQ(b.pieces[Black], bit(sq(3)) | bit(sq(12)) | bit(sq(13)) | bit(sq(14)));
  EXPECT_EQ(fen_read("W:WK31-33:B1").kings, bit(sq(31)) | bit(sq(32)) | bit(sq(33)));
  EXPECT_EQ(fen_read("W:W:B1-20").pieces[White], 0u);
  // A single trailing comma is accepted, although an empty item between two commas is refused.
  EXPECT_EQ(fen_read("W:W31,:B1").pieces[White], bit(sq(31)));
  EXPECT_EQ(fen_read("W:W031:B1").pieces[White], bit(sq(31)));
}

TEST(Fen, RejectsMalformedText) {
  for (const char* bad : {"", "W", "W:", "W:B1-20:W31-50", "w:W31-50:B1-20", "W:W31-50:B1-20 ", "W:W50-31:B1-20",
                          "W:W31,,32:B1", "X:W31:B1", "W:W31:B1:", "W:W31:B1x", "W:W51:B1", "W:W0:B1", "W:WK:B1",
                          "W:W31-:B1", "W:W31-51:B1", "W;W31:B1", "W:W31 :B1", "W:W31-50:B1-20:W1"}) {
    EXPECT_THROW(fen_read(bad), Bad_Input) << bad;
  }
}

TEST(Fen, RejectsBoardsThatBreakThePositionInvariants) {
  for (const char* bad : {"W:W31,31:B1", "W:W31-35,33:B1", "W:W31:B31", "W:W31,K31:B1", "W:W31:B1,K1",
                          "W:W3:B20",    // a White man on its crowning row
                          "W:W31:B47"}) {  // a Black man on its crowning row
    EXPECT_THROW(fen_read(bad), Bad_Input) << bad;
  }
  // Kings may stand anywhere, men on the row they started from.
  EXPECT_NO_THROW(fen_read("W:WK3,46:BK47,5"));
}

TEST(Fen, WriteReadsBack) {
  EXPECT_EQ(fen_write(fen_read(Start_FEN)), Start_FEN);
  Board kings_and_man;
  // The man on 3 stands on its crowning row, which fen_read would refuse. The writer makes no such
  // check, so this case is only written.
  kings_and_man.pieces[White] = bit(sq(1)) | bit(sq(2)) | bit(sq(3));
  kings_and_man.kings = bit(sq(1)) | bit(sq(2));
  // Kings and men do not share a run, and two neighbours are too few for a range. K36-38 below has
  // the three squares that a range needs.
  EXPECT_EQ(fen_write(kings_and_man), "W:WK1,K2,3:B");
  EXPECT_EQ(fen_write(fen_read("W:WK6,K7,8:B20")), "W:WK6,K7,8:B20");
  EXPECT_EQ(fen_write(fen_read("B:W18,24,27,K36-38:BK3,12-14")), "B:W18,24,27,K36-38:BK3,12-14");
  EXPECT_EQ(fen_write(fen_read("W:W31,32:B")), "W:W31,32:B");
  std::mt19937 rng(3);
  for (int i = 0; i < 500; ++i) {
    Board b = random_board(rng, 20, 40);
    ASSERT_EQ(fen_read(fen_write(b)), b) << fen_write(b);
    ASSERT_EQ(dxp_board_read(dxp_board_write(b)), b) << fen_write(b);
  }
}

TEST(SquareStrings, KivAndDxp) {
  EXPECT_EQ(kiv_pos_read(Start_Kiv), fen_read(Start_FEN));
  EXPECT_EQ(dxp_board_read(Start_DXP), fen_read(Start_FEN));
  EXPECT_EQ(dxp_board_write(fen_read(Start_FEN)), Start_DXP);
  // Character 0 is the side to move, so square s sits at index s; the indexes below spell this as
  // 1 + (s - 1).
  std::string kiv = "b" + std::string(50, 'e');
  kiv[1 + 2] = 'W';   // White king on 3
  kiv[1 + 45] = 'b';  // Black man on 46 would be crowned already
  EXPECT_THROW(kiv_pos_read(kiv), Bad_Input);
  kiv[1 + 45] = 'B';
  Board b = kiv_pos_read(kiv);
  EXPECT_EQ(b.turn, Black);
  EXPECT_EQ(b.kings, bit(sq(3)) | bit(sq(46)));
  // The first Z is Black to move and the second is the Black king on 46. The 42 empty squares
  // between the kings are 4 to 45, and the last four are 47 to 50.
  EXPECT_EQ(dxp_board_write(b), "Z" + std::string(2, 'e') + "W" + std::string(42, 'e') + "Z" + std::string(4, 'e'));

  std::string x_inside = Start_Kiv;
  x_inside[25] = 'x';
  // The faults are one character short, one too many, a bad letter inside, a bad side letter, the
  // other format, and a side letter in the wrong case.
  for (const std::string& bad : {Start_Kiv.substr(0, 50), Start_Kiv + "e", x_inside, "x" + Start_Kiv.substr(1),
                                 Start_DXP, std::string("W") + Start_Kiv.substr(1)}) {
    EXPECT_THROW(kiv_pos_read(bad), Bad_Input) << bad;
  }
  for (const std::string& bad : {Start_DXP.substr(0, 50), Start_DXP + "e", Start_Kiv, "w" + Start_DXP.substr(1)}) {
    EXPECT_THROW(dxp_board_read(bad), Bad_Input) << bad;
  }
}
