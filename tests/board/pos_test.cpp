/*
 * Checks the position class: derived values, making and unmaking moves, draw rules, mobility and
 * the printed diagram. Incremental results are compared with ones rebuilt from the pieces, and
 * random games supply the positions. Moves are applied in two ways that share one key history:
 * do_move saves an Undo for undo_move, while play advances the game for good. Undos must be taken
 * back in reverse order. A four-ply king cycle drives the repetition tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "board/gen.h"
#include "board/notation.h"
#include "helpers.h"

namespace {

// Every field a Pos derives from its pieces, rebuilt from scratch.
void expect_consistent(const Pos& pos) {
  Pos fresh;
  // The cast passes on the board alone, so the new key has to be computed and cannot be copied
  // from the one under test.
  fresh.init(static_cast<const Board&>(pos));
  EXPECT_EQ(pos.key, fresh.key);
  EXPECT_EQ(pos.key, compute_key(pos));
}

// History entries beyond history_size are leftovers and are not compared.
bool same_state(const Pos& a, const Pos& b) {
  return static_cast<const Board&>(a) == static_cast<const Board&>(b) && a.key == b.key &&
         a.reversible == b.reversible && a.history_size == b.history_size &&
         std::memcmp(a.history, b.history, sizeof(std::uint64_t) * a.history_size) == 0;
}

// White king 46 <-> 41, Black king 5 <-> 10: the position repeats every four plies.
Move king_shuffle(int ply) {
  static const char* const Cycle[4] = {"46-41", "5-10", "41-46", "10-5"};
  return parse_move(Cycle[ply % 4]);
}

}  // namespace

TEST(Pos, StartPosition) {
  Pos pos = pos_from_fen(Start_FEN);
  // One side has five men on each of four rows, with 9, 8, 7 and 6 rows to go: 5 * 30 = 150,
  // doubled for both sides.
  EXPECT_EQ(pos.rows_to_go(), 300);
  EXPECT_EQ(pos.file_sum(0), 0);
  EXPECT_EQ(pos.file_sum(1), 0);
  EXPECT_EQ(pos.reversible, 0);
  EXPECT_EQ(pos.history_size, 0);
  EXPECT_DOUBLE_EQ(pos.phase(), 0.0);
  EXPECT_EQ(pos.piece_count(), 40);
  EXPECT_FALSE(pos.has_kings());
  EXPECT_TRUE(pos.has_pieces(White) && pos.has_pieces(Black));
  EXPECT_EQ(pos.piece_on(sq(1)), Black_Man);
  EXPECT_EQ(pos.piece_on(sq(25)), Empty);
  EXPECT_EQ(pos.piece_on(16), Frame);
  expect_consistent(pos);
  Pos black = pos_from_fen("B:W31-50:B1-20");
  // Only the side to move differs, and that is worth exactly one key, Keys[0].
  EXPECT_EQ(black.key, pos.key ^ Keys[0]);
}

TEST(Pos, RowsToGoAndFileSumsCountMenOnly) {
  struct Case {
    const char* fen;
    int rows_to_go, white_files, black_files;
  };
  // A man's file counts as twice its column minus 9, so the edges give -9 and 9. Square 28 is in
  // column 4 counted from 0, which gives 8 - 9 = -1.
  const Case cases[] = {
      {"W:W46:B5", 9 + 9, -9, 9},         // both men on their own first row
      {"W:W6:B45", 1 + 1, -9, 9},         // both one step from crowning
      {"W:WK46,28:BK5,23", 5 + 5, -1, 1},  // kings add nothing
      {"B:W31-50:B1-20", 300, 0, 0},
  };
  for (const Case& c : cases) {
    Pos pos = pos_from_fen(c.fen);
    EXPECT_EQ(pos.rows_to_go(), c.rows_to_go) << c.fen;
    EXPECT_EQ(pos.file_sum(White), c.white_files) << c.fen;
    EXPECT_EQ(pos.file_sum(Black), c.black_files) << c.fen;
  }
}

TEST(Pos, KeysAreFixedAndDistinct) {
  // The keys come from the generator before it is seeded, which behaves as
  // seed 1, so every run draws the same ones.
  std::uint64_t first[201];
  std::memcpy(first, Keys, sizeof first);
  std::srand(1);
  init_keys();
  std::uint64_t all_bits = 0;
  for (int i = 0; i < 201; ++i) {
    EXPECT_EQ(Keys[i], first[i]);
    all_bits |= Keys[i];
    for (int j = 0; j < i; ++j) EXPECT_NE(Keys[i], Keys[j]);
  }
  // A bit left at zero in the union would mean that part of the keys is not being filled.
  EXPECT_EQ(all_bits, ~std::uint64_t{0});  // every byte of a key is drawn
}

TEST(Pos, MakeAndUnmakeRestoreEverything) {
  std::mt19937 rng(5);
  for (int game = 0; game < 30; ++game) {
    Pos pos = pos_from_fen(Start_FEN);
    for (int ply = 0; ply < 150; ++ply) {
      List list;
      gen_moves(list, pos);
      if (list.size() == 0) break;
      for (int i = 0; i < list.size(); ++i) {
        Pos before;
        before.copy_from(pos);
        Undo undo;
        Move m = list.move(i);
        // Must be computed before do_move changes pos. It gives a second opinion on the resulting
        // board.
        Board expected = pos.after(m);
        pos.do_move(m, undo);
        ASSERT_EQ(static_cast<const Board&>(pos), expected) << fen_write(before) << " " << move_to_string(m);
        expect_consistent(pos);
        EXPECT_EQ(pos.history_size, before.history_size + 1);
        EXPECT_EQ(pos.history[before.history_size], before.key);
        // The origin is looked up in the position before the move, since the king has left that
        // square afterwards. Captures and man moves reset the counter to 0.
        bool king_quiet = (before.kings & bit(move_from(m))) && !is_capture(m);
        EXPECT_EQ(pos.reversible, king_quiet ? before.reversible + 1 : 0);
        pos.undo_move(undo);
        ASSERT_TRUE(same_state(pos, before)) << fen_write(before) << " " << move_to_string(m);
      }
      // Unlike do_move, play leaves nothing to take back, so it is used only to reach the next
      // position.
      pos.play(list.move(rng() % list.size()));
    }
  }
}

TEST(Pos, CopyFromKeepsHistory) {
  Pos pos = pos_from_fen("W:WK46:BK5");
  for (int ply = 0; ply < 6; ++ply) pos.play(king_shuffle(ply));
  Pos copy;
  copy.copy_from(pos);
  EXPECT_TRUE(same_state(copy, pos));
}

TEST(Pos, RepetitionAndTheTwentyFiveMoveRule) {
  Pos pos = pos_from_fen("W:WK46,50:BK5,1");
  EXPECT_FALSE(pos.is_draw(2));
  for (int ply = 0; ply < 4; ++ply) pos.play(king_shuffle(ply));
  EXPECT_EQ(pos.reversible, 4);
  EXPECT_TRUE(pos.is_draw(2));   // back to the start after four plies
  EXPECT_FALSE(pos.is_draw(3));
  for (int ply = 4; ply < 8; ++ply) pos.play(king_shuffle(ply));
  EXPECT_TRUE(pos.is_draw(3));
  // A man move makes earlier positions unrepeatable.
  pos.play(parse_move("50-45"));
  EXPECT_EQ(pos.reversible, 0);
  // play empties the history at an irreversible move, whereas do_move still adds the old key so
  // that undo_move can return to it.
  EXPECT_EQ(pos.history_size, 0);
  EXPECT_FALSE(pos.is_draw(2));

  // At 50 reversible plies the side to move draws if it can move...
  Pos kings = pos_from_fen("W:WK46:BK5");
  for (int ply = 0; ply < 50; ++ply) {
    // The starting position stands at plies 0, 4 and 8, so its third occurrence comes at ply 8.
    // From then on the positions of the cycle have been seen at least three times.
    EXPECT_EQ(kings.is_draw(3), ply >= 8) << ply;
    kings.play(king_shuffle(ply));
  }
  EXPECT_EQ(kings.reversible, 50);
  // Keys kept by play and keys pushed by do_move form one history.
  Pos mixed = pos_from_fen("W:WK46:BK5");
  for (int ply = 0; ply < 6; ++ply) mixed.play(king_shuffle(ply));
  Undo undo[2];
  mixed.do_move(king_shuffle(6), undo[0]);
  // Seven plies in, this position has occurred only at plies 3 and 7. The next move reaches the
  // one seen at 0 and 4, both stored by play, which makes three.
  EXPECT_FALSE(mixed.is_draw(3));
  mixed.do_move(king_shuffle(7), undo[1]);
  EXPECT_TRUE(mixed.is_draw(3));
  mixed.undo_move(undo[1]);
  mixed.undo_move(undo[0]);
  EXPECT_EQ(mixed.history_size, 6);
  EXPECT_TRUE(kings.is_draw(3));
  EXPECT_TRUE(kings.is_over());
  // ...and has lost if it cannot.
  Pos stuck = pos_from_fen("W:WK46:BK5,41,37");
  // The counter is set by hand because a side without a move cannot play 50 plies. The king on 46
  // is shut in: 41 is occupied, and 37 behind it blocks the capture.
  stuck.reversible = 50;
  EXPECT_FALSE(stuck.can_move(White));
  EXPECT_FALSE(stuck.is_draw(3));
  EXPECT_TRUE(stuck.is_over());
}

TEST(Pos, PlayingOnPastTheRuleStaysWithinTheHistory) {
  Pos pos = pos_from_fen("W:WK46:BK5");
  for (int ply = 0; ply < 1000; ++ply) {
    pos.play(king_shuffle(ply));
    ASSERT_LE(pos.history_size, History_Kept);
    // reversible goes on counting past the cap, while the stored keys stop at History_Kept. The
    // two values therefore part after that many plies.
    ASSERT_EQ(pos.history_size, std::min(pos.reversible, History_Kept));
  }
  EXPECT_TRUE(pos.is_draw(3));
  // A search from here still has its full depth of room, and unmaking
  // restores the stored count exactly.
  Pos root;
  root.copy_from(pos);
  Undo undos[History_Capacity];
  Move moves[History_Capacity];
  for (int ply = 0; ply < History_Capacity; ++ply) {
    // 1000 is a multiple of four, so the kings are back on 46 and 5 and the cycle can restart from
    // ply 0.
    moves[ply] = king_shuffle(ply);
    pos.do_move(moves[ply], undos[ply]);
    // The history already holds keys here, so this many moves cannot all find room unless old keys
    // are dropped. same_state then checks that undoing brings them back.
    ASSERT_LE(pos.history_size, History_Capacity);
  }
  for (int ply = History_Capacity - 1; ply >= 0; --ply) pos.undo_move(undos[ply]);
  EXPECT_TRUE(same_state(pos, root));
}

TEST(Pos, CanMoveMatchesTheGenerator) {
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    Board b = random_board(rng, 1 + i % 12, i % 2 ? 30 : 0);
    for (int side = 0; side < 2; ++side) {
      Board as_side = b;
      // The generator works for the side to move, while can_move takes the side as an argument, so
      // the turn is changed on a copy.
      as_side.turn = side;
      List list;
      gen_moves(list, as_side);
      ASSERT_EQ(b.can_move(side), list.size() > 0) << fen_write(as_side);
    }
  }
}

TEST(Pos, PrintShowsTheDiagramAndStatus) {
  struct Case {
    const char* fen;
    const char* note;  // given by the caller; shown only while the game goes on
    const char* status;
  };
  const Case cases[] = {
      {Start_FEN.c_str(), "", "white to play"},
      {"B:W31-50:B1-20", "", "black to play"},
      {"B:W31-50:B1-20", "bitbase draw", "black to play, bitbase draw"},
      {"W:W46:B41,37", "", "black wins #"},
      {"W:W46:B41,37", "bitbase loss", "black wins #"},
      {"B:W32:B", "", "white wins #"},
  };
  for (const auto& c : cases) {
    Pos pos = pos_from_fen(c.fen);
    testing::internal::CaptureStdout();
    pos.print(c.note);
    std::string out = testing::internal::GetCapturedStdout();
    // The blank lines around the status force a match of the whole line, so a leftover note after
    // "black wins #" would fail.
    EXPECT_NE(out.find(std::string("\n\n") + c.status + "\n\n"), std::string::npos) << out;
  }
  Pos start = pos_from_fen(Start_FEN);
  testing::internal::CaptureStdout();
  start.print();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n')), "  *   *   *   *   *     01  02  03  04  05");
  EXPECT_NE(out.find("\n*   *   *   *   *     06  07  08  09  10\n"), std::string::npos);
  EXPECT_NE(out.find("\n  -   -   -   -   -     21  22  23  24  25\n"), std::string::npos);
  EXPECT_NE(out.find("\nO   O   O   O   O     46  47  48  49  50\n"), std::string::npos);

  Pos draw = pos_from_fen("W:WK46:BK5");
  // Eight plies bring the third occurrence, with the White king home on 46, where the diagram
  // shows it as @.
  for (int ply = 0; ply < 8; ++ply) draw.play(king_shuffle(ply));
  testing::internal::CaptureStdout();
  draw.print();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\n@   -   -   -   -     46"), std::string::npos);
  EXPECT_NE(out.find("\n\ndraw #\n\n"), std::string::npos) << out;
}
