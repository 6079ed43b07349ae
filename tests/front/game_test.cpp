/*
 * Checks the game record through its cursor, clocks, results and capacity. Most tests add moves
 * through play(), step about with go_to and redo, and compare the position's key with an expected
 * one. Clock tests also go back and forth, because times and flags must come out the same on
 * replay.
 */
#include "front/game.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "board/text.h"
#include "front/engine.h"

namespace {

class Game_Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test framework may set the suite up again when tests are repeated; the flag keeps the
    // tables to one build per process.
    static bool built = false;
    if (!built) build_tables();
    built = true;
  }

  // Plays a move given in terminal notation, which must be legal.
  static void play(Game& game, const std::string& text, double used = 0) {
    Move m = parse_move_in(text, game.pos());
    // A failed ASSERT returns from play() only, so the calling test carries on.
    ASSERT_TRUE(is_legal(m, game.pos())) << text;
    ASSERT_TRUE(game.add_move(m, used));
  }

  // Plays the moves on a bare Pos, without Game, which makes the key an independent check of the
  // record's replay.
  static std::uint64_t key_after(const std::vector<std::string>& moves) {
    Pos pos;
    pos.init_fen(Start_FEN);
    for (const auto& text : moves) pos.play(parse_move_in(text, pos));
    return pos.key;
  }
};

TEST_F(Game_Test, StartsEmptyWithoutTimeControl) {
  Game game;
  game.init(Start_FEN);
  EXPECT_EQ(game.ply(), 0);
  EXPECT_EQ(game.size(), 0);
  EXPECT_EQ(game.pos().turn, White);
  EXPECT_EQ(game.time(White), 0.0);
  EXPECT_EQ(game.time(Black), 0.0);
  EXPECT_EQ(game.moves_left(), 0);
  EXPECT_FALSE(game.is_end(false));
  EXPECT_EQ(game.result(false), 0);
}

TEST_F(Game_Test, UndoAndRedoReplayTheRecord) {
  Game game;
  game.init(Start_FEN);
  for (const char* m : {"32-28", "19-23", "28x19"}) play(game, m);
  game.go_to(1);
  EXPECT_EQ(game.ply(), 1);
  EXPECT_EQ(game.size(), 3);
  EXPECT_EQ(game.pos().key, key_after({"32-28"}));
  game.redo();
  game.redo();
  EXPECT_EQ(game.ply(), 3);
  EXPECT_EQ(game.pos().key, key_after({"32-28", "19-23", "28x19"}));
  // The 40 starting men less the one taken by 28x19.
  EXPECT_EQ(game.pos().piece_count(), 39);

  game.go_to(1);
  play(game, "18-22");  // a new move at the cursor drops the redo list
  EXPECT_EQ(game.size(), 2);
  EXPECT_EQ(game.pos().key, key_after({"32-28", "18-22"}));
}

TEST_F(Game_Test, ClocksFollowTheTimeControl) {
  Game game;
  game.init(Start_FEN, 2, 60, 0);
  struct Row {
    double white, black;
    // Drops after Black's move, not White's: 2, 2, 1, 1. At ply 4 it would reach 0, so a new
    // period starts with 2 again and adds 60 to the 40 each side has left.
    int moves_left;
  };
  // Plies 0..4, each move taking 10 s; after ply 4 the period's time is added.
  const Row rows[] = {{60, 60, 2}, {50, 60, 2}, {50, 50, 1}, {40, 50, 1}, {100, 100, 2}};
  const char* moves[] = {"32-28", "19-23", "28x19", "14x23"};
  for (int ply = 0; ply <= 4; ++ply) {
    SCOPED_TRACE(ply);
    EXPECT_DOUBLE_EQ(game.time(White), rows[ply].white);
    EXPECT_DOUBLE_EQ(game.time(Black), rows[ply].black);
    EXPECT_EQ(game.moves_left(), rows[ply].moves_left);
    if (ply < 4) play(game, moves[ply], 10);
  }
  game.go_to(2);  // replay gives the same clocks
  EXPECT_DOUBLE_EQ(game.time(White), 50);
  EXPECT_DOUBLE_EQ(game.time(Black), 50);
}

TEST_F(Game_Test, IncrementAndOutOfTimeFlag) {
  Game game;
  game.init(Start_FEN, 1, 5, 1);
  play(game, "32-28", 2);  // White 5 + 1 - 2 = 4
  EXPECT_DOUBLE_EQ(game.time(White), 4);
  play(game, "19-23", 7);  // Black 5 + 1 - 7 = -1: flagged, then the period adds 5
  EXPECT_TRUE(game.out_of_time(Black));
  // The flag outlives the negative clock: -1 + 5 = 4 looks healthy, yet Black has overstepped.
  EXPECT_DOUBLE_EQ(game.time(Black), 4);
  EXPECT_FALSE(game.out_of_time(White));
  play(game, "28x19", 0);
  EXPECT_TRUE(game.out_of_time(Black));  // the flag is never cleared by play
  // Ply 1 lies before Black's 7 second move, so the flag is gone there and returns when that move
  // is replayed.
  game.go_to(1);
  EXPECT_FALSE(game.out_of_time(Black));
  game.go_to(game.size());
  EXPECT_TRUE(game.out_of_time(Black));
}

TEST_F(Game_Test, SideWithoutMovesHasLost) {
  Game game;
  game.init("W:W:B1");
  EXPECT_TRUE(game.is_end(false));
  // Results are from White's side: -1 when White cannot move, 1 when Black cannot.
  EXPECT_EQ(game.result(false), -1);
  game.init("B:W50:B");
  EXPECT_EQ(game.result(false), 1);
  // A blocked man: White on 46 facing Black men on 41 and 37.
  game.init("W:W46:B37,41");
  // The man's only step is to 41, and capturing there would need 37 to be empty.
  EXPECT_EQ(game.result(false), -1);
}

TEST_F(Game_Test, RecordRefusesMovesPastItsCapacity) {
  // Two kings shuffling: drawn long before, but people may play on.
  Game game;
  game.init("W:WK46:BK1");
  // Four moves bring both kings home, so the cycle fits together for as long as the record has
  // room.
  const char* cycle[] = {"46-41", "1-6", "41-46", "6-1"};
  for (int i = 0; i < Game::Capacity; ++i) play(game, cycle[i % 4]);
  EXPECT_TRUE(game.is_full());
  EXPECT_TRUE(game.is_end(false));
  // A running game also gives 0, so it is is_end that tells this draw apart.
  EXPECT_EQ(game.result(false), 0);
  std::uint64_t key = game.pos().key;
  EXPECT_FALSE(game.add_move(parse_move("46-41"), 0));
  EXPECT_EQ(game.ply(), Game::Capacity);
  EXPECT_EQ(game.pos().key, key);
  // Stepping back makes room but keeps the last move, which redo then restores.
  game.go_to(Game::Capacity - 1);
  EXPECT_FALSE(game.is_full());
  game.redo();
  EXPECT_EQ(game.pos().key, key);
}

TEST_F(Game_Test, IllegalMoveEndsTheProcess) {
  Game game;
  game.init(Start_FEN);
  // The statement runs in a child process, so its exit does not end the tests. Unlike a full
  // record, which returns false, an illegal move is fatal.
  EXPECT_EXIT(game.add_move(parse_move("32-27x28"), 0), ::testing::ExitedWithCode(1), "");
}

}  // namespace
