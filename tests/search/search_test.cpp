#include <gtest/gtest.h>

#include <string>

#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "search/alpha_beta.h"
#include "search/ordering.h"
#include "search_setup.h"

namespace {

// White sacrifices twice (41-37 and 37-32) and then takes four: found at depth 3.
// White starts a man down and ends a man up.
const char* const Shot_FEN = "W:W24,25,34,35,41,42,47,48:B1,3,8-10,18,27,28,30";
// 28-23 wins by force within a few moves.
const char* const Win_FEN = "W:W10,19,26,28,32,41,42,44:B11,17,18,36";
// A quiet endgame: iteration 13 comes quickly, the last iteration does not.
const char* const Endgame_FEN = "W:W27,28,32,33,36,38,43:B8,12,13,17,19,23,24";

void search_to_depth(const Pos& pos, int depth) {
  search_input.move = false;
  search_input.depth = depth;
  search(pos);
}

}  // namespace

TEST(Search, FindsAForcedCaptureCombination) {
  setup_search();
  Pos pos = position(Shot_FEN);
  search_to_depth(pos, 6);
  EXPECT_EQ(move_to_string(search_output.move), "41-37");
  EXPECT_GE(search_output.score, 100);  // a man up; without the shot White is a man down
  EXPECT_EQ(search_output.depth, 6);
  ASSERT_GE(search_output.pv.count, 5);
  EXPECT_EQ(search_output.answer, search_output.pv.moves[1]);
}

TEST(Search, ForcedWinScoresBeyondTheOrdinaryBand) {
  setup_search();
  Pos pos = position(Win_FEN);
  search_to_depth(pos, 10);
  EXPECT_GT(search_output.score, 1800);
  EXPECT_LE(search_output.score, 2000 - 3);  // a win takes at least a few plies here
  EXPECT_TRUE(is_legal(search_output.move, pos));
}

TEST(Search, RepetitionInsideTheTreeIsADraw) {
  setup_search();
  // Black is far behind; White's king and Black's king have gone back and forth once.
  const std::string fen = "W:WK36,46-50:BK5,16";
  Pos game = position(fen);
  for (const char* text : {"36-31", "5-10", "31-36"}) game.play(parse_move_in(text, game));
  ASSERT_EQ(game.reversible, 3);

  Pos fresh;
  fresh.init(Board(game));
  search_to_depth(fresh, 4);
  EXPECT_LT(search_output.score, -100);

  tt.clear();
  search_to_depth(game, 4);
  EXPECT_EQ(search_output.score, 0);  // 10-5 repeats the position four plies back
}

TEST(Search, LeafRulesAtTheEdgesOfTheTree) {
  setup_search();
  Search_Local& local = search_locals[0];
  start_search_threads();
  Line line;

  // At the ply limit the evaluation is returned even with a capture on the board.
  local.pos.copy_from(position("W:W28,33:B23,19"));
  local.ply = 99;
  EXPECT_EQ(local.alpha_beta(-2000, 2000, 5, true, line), eval(local.pos));
  EXPECT_EQ(local.quiescence(-2000, 2000, line), eval(local.pos));
  EXPECT_EQ(line.count, 0);

  // No legal move at ply 3 is a loss at that ply; so is having no piece.
  local.pos.copy_from(position("W:W50:B39,40,44,45"));
  local.ply = 3;
  EXPECT_EQ(local.alpha_beta(-2000, 2000, 2, true, line), -1997);
  local.pos.copy_from(position("W:W:B39"));
  EXPECT_EQ(local.quiescence(-2000, 2000, line), -1997);

  // A capture must be played in quiescence, however bad: no standing pat. Here it
  // loses White's last man, at ply 2.
  local.pos.copy_from(position("W:W28:B23,13,8"));
  local.ply = 0;
  EXPECT_EQ(local.quiescence(-2000, 2000, line), -1998);
  ASSERT_EQ(line.count, 2);
  EXPECT_EQ(move_to_string(line.moves[0]), "28x19x23");
  EXPECT_EQ(move_to_string(line.moves[1]), "13x24x19");

  EXPECT_EQ(local.node_count.load(), 2);
  end_search_threads();
}

TEST(Search, ReductionsDependOnNodeTypeAndMove) {
  setup_search();
  Search_Local& local = search_locals[0];
  local.pos.copy_from(position("W:W7,31-35:B1,26"));
  List list;
  gen_moves(list, local.pos);
  Move quiet = parse_move_in("31-27", local.pos);
  Move crowning = parse_move_in("7-2", local.pos);
  ASSERT_TRUE(list.contains(quiet));
  ASSERT_TRUE(list.contains(crowning));

  Node node{};
  node.list = list;
  struct Case {
    bool pv;
    int depth;
    int searched;
    int quiet;
    int crowning;
  };
  const Case cases[] = {
      {false, 10, 0, 0, 0}, {false, 10, 1, 1, 0}, {false, 10, 5, 1, 0}, {false, 10, 6, 2, 0},
      {false, 2, 8, 0, 0},  {true, 10, 2, 0, 0},  {true, 10, 3, 1, 0},  {true, 10, 9, 1, 0},
  };
  for (const Case& c : cases) {
    node.pv = node.pvs = c.pv;
    node.depth = c.depth;
    node.searched = c.searched;
    EXPECT_EQ(local.reduction(quiet, node), c.quiet) << c.pv << " " << c.depth << " " << c.searched;
    EXPECT_EQ(local.reduction(crowning, node), c.crowning);
  }

  local.pos.copy_from(position("W:W28:B23"));
  List captures;
  gen_moves(captures, local.pos);
  node.pv = false;
  node.depth = 10;
  node.searched = 8;
  EXPECT_EQ(local.reduction(captures.move(0), node), 0);
}

TEST(Search, DepthLimitAndTheLastIteration) {
  setup_search();
  Pos pos = position("W:WK46:BK5");
  search_to_depth(pos, 5);
  EXPECT_EQ(search_output.depth, 5);
  EXPECT_EQ(search_output.iteration, 5);
  search_to_depth(pos, 99);
  EXPECT_EQ(search_output.iteration, 79);
  EXPECT_EQ(search_output.depth, 79);
}

TEST(Search, SingleMoveIsPlayedAtOnceAndReported) {
  setup_search();
  Pos pos = position("W:W36:B3");
  search_input.output = 2;
  testing::internal::CaptureStdout();
  search(pos);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "info 0 0.0 0 0 0.00 0.0 36-31\n");
  EXPECT_EQ(search_output.depth, 0);
  EXPECT_EQ(search_output.pv.count, 1);

  // Analysis searches the single move normally.
  setup_search();
  search_input.move = false;
  search_input.depth = 3;
  search(pos);
  EXPECT_EQ(search_output.depth, 3);
  EXPECT_GT(search_output.node_count, 0);
}

TEST(Search, InfoLinesInBothFormats) {
  setup_search();
  Pos pos = position("W:W31-50:B1-20");
  search_output.root.copy_from(pos);
  search_output.timer.reset();
  search_output.depth = 15;
  search_output.score = 25;
  search_output.node_count = 1234567;
  search_output.leaf_count = 10;
  search_output.ply_sum = 173;
  search_output.pv.clear();
  for (const char* text :
       {"32-28", "19-23", "28x19", "14x23", "37-32", "10-14", "34-29", "23x34", "40x29"}) {
    Board board = search_output.root;
    for (int i = 0; i < search_output.pv.count; i++) board = board.after(search_output.pv.moves[i]);
    search_output.pv.add(parse_move_in(text, board));
  }
  search_input.output = 1;
  testing::internal::CaptureStdout();
  print_info();
  std::string terminal = testing::internal::GetCapturedStdout();
  EXPECT_EQ(terminal.substr(0, 31), "15/17.3  +0.25    1234567   0.0");
  EXPECT_NE(terminal.find("  32-28 19-23 28x19 14x23 37-32 10-14 34-29\n"), std::string::npos)
      << terminal;  // seven moves at most

  search_input.output = 2;
  testing::internal::CaptureStdout();
  print_info();
  std::string kiv = testing::internal::GetCapturedStdout();
  EXPECT_EQ(kiv.substr(0, 27), "info 15 17.3 25 1234567 0.0");
  EXPECT_NE(kiv.find(" 32-28 19-23 28x19 14x23 37-32 10-14 34-29\n"), std::string::npos) << kiv;
}

TEST(TimeAlloc, ClockExamples) {
  setup_search();
  struct Case {
    int moves;
    double time, inc;
    const char* fen;
    bool ponder;
    double soft, hard;
  };
  // rows to go 300 (start) and 150 (Black's men gone).
  const char* start = "W:W31-50:B1-20";
  const char* half = "W:W31-50:BK1";
  ASSERT_EQ(position(half).rows_to_go(), 150);
  const Case cases[] = {
      {0, 60, 0, start, false, 2.3, 9.5},
      {0, 60, 0, start, true, 2.78, 11.42},
      {0, 300, 2, half, false, 20.3, 73.05},
      {5, 10, 0, start, false, 2.3, 9.4},
      // A share of 0.104 s keeps three quarters of it, not 0.004 s.
      {0, 2, 0.02, start, false, 0.078, 0.316},
  };
  for (const Case& c : cases) {
    settings::set("ponder", c.ponder ? "true" : "false");
    settings::update();
    time_alloc(c.moves, c.time, c.inc, position(c.fen));
    EXPECT_NEAR(search_output.soft_time, c.soft, 1e-9) << c.moves << " " << c.time;
    EXPECT_NEAR(search_output.hard_time, c.hard, 1e-9) << c.moves << " " << c.time;
  }
  settings::set("ponder", "false");
}

TEST(Search, FixedTimeStopsTheSearch) {
  setup_search();
  search_input.time = 0.2;
  search(position(Endgame_FEN));
  EXPECT_GT(search_output.depth, 12);
  EXPECT_LT(search_output.iteration, 79);
  EXPECT_GE(search_output.timer.time(), 0.2);
  EXPECT_TRUE(is_legal(search_output.move, position(Endgame_FEN)));
}

TEST(Search, ClockHardLimitHoldsBeforeTheMinimumDepth) {
  // A fifth of a second on the clock leaves a hard limit of zero: the first
  // look at the clock must end the search, long before iteration 12 ends.
  setup_search();
  search_input.level = true;
  search_input.time = 0.2;
  search(position(Start_FEN));
  EXPECT_LT(search_output.depth, 12);
  EXPECT_TRUE(is_legal(search_output.move, position(Start_FEN)));
}

TEST(Search, ConsoleLinesDuringASearch) {
  setup_search();
  Console& console = Console::get();
  search_input.input = true;
  testing::internal::CaptureStdout();
  {
    Background_Search running(position(Endgame_FEN));
    console.send("ping");
    sleep_seconds(0.3);
    EXPECT_FALSE(running.ends_within(0));  // ping does not stop it
    console.send("stop");
    EXPECT_TRUE(running.ends_within(20));
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::size_t pong = out.find("input \"ping\"\npong\n");
  std::size_t stop = out.find("input \"stop\"\n");
  ASSERT_NE(pong, std::string::npos) << out;
  ASSERT_NE(stop, std::string::npos) << out;
  EXPECT_LT(pong, stop);
  EXPECT_EQ(out.find("input \"stop\"", stop + 1), std::string::npos);  // echoed once
  EXPECT_TRUE(is_legal(search_output.move, position(Endgame_FEN)));

  // The stop line is left for the front end.
  ASSERT_TRUE(input.has_line());
  std::string line;
  EXPECT_TRUE(input.get_line(line));
  EXPECT_EQ(line, "stop");
}

TEST(Search, PonderThenPonderHit) {
  setup_search();
  search_input.time = 0.05;
  expect_ponder_hit_ends_it(Endgame_FEN);
}

TEST(Search, OneThreadStartsNoWorker) {
  setup_search(1);
  Console& console = Console::get();
  int before = thread_count();
  search_input.input = true;
  testing::internal::CaptureStdout();
  {
    Background_Search running(position(Endgame_FEN));
    sleep_seconds(0.3);
    EXPECT_EQ(thread_count(), before + 1);  // only the thread running the search
    console.send("stop");
    EXPECT_TRUE(running.ends_within(20));
  }
  testing::internal::GetCapturedStdout();
  std::string line;
  EXPECT_TRUE(input.get_line(line));
  EXPECT_EQ(line, "stop");
}

// Loads the bitbases of up to `pieces` pieces from data/bb under the
// repository root, without their start-up line.
static void load_bitbases(const char* pieces) {
  settings::set("bb-size", pieces);
  settings::update();
  testing::internal::CaptureStdout();
  bb_init();
  testing::internal::GetCapturedStdout();
}

TEST(Search, BitbasesNarrowTheRootAndScoreTheWin) {
  setup_search();
  load_bitbases("3");

  // Of White's four moves only one keeps the win.
  Pos pos = position("W:W13,32:B31");
  List all, kept;
  gen_moves(all, pos);
  root_moves(pos, kept);
  ASSERT_EQ(all.size(), 4);
  ASSERT_EQ(kept.size(), 1);
  ASSERT_EQ(bb_probe(pos), BB_Win);
  EXPECT_EQ(bb_flip(bb_probe(pos.after(kept.move(0)))), BB_Win);

  // Playing a move, the one winning move is played at once.
  search_input.init();
  search_input.book = false;
  search(pos);
  EXPECT_EQ(search_output.move, kept.move(0));
  EXPECT_EQ(search_output.depth, 0);

  // Analysing, it is searched; the root is in range, so only smaller materials
  // are probed in this search.
  search_input.init();
  search_input.book = false;
  search_input.move = false;
  search_input.depth = 6;
  search(pos);
  EXPECT_EQ(search_output.move, kept.move(0));
  EXPECT_GT(search_output.score, 1800);
  EXPECT_EQ(search_input.bb_size, 2);
}

// A front end that searches again without a new request (kiv over a game)
// must get the same search as a fresh one: the bitbase state of the first
// root (four men) once made every move of the later root (two men) score as
// an immediate bitbase win, and won endings were shuffled into draws.
TEST(Search, EarlierBitbaseRootDoesNotCarryOver) {
  setup_search();
  load_bitbases("5");
  auto analyse = [](const Pos& pos) {
    search_input.move = false;
    search_input.depth = 16;
    search(pos);
    return std::pair{search_output.move, search_output.score};
  };
  const Pos later = position("W:WK1,K7,15,20:BK19");
  ASSERT_EQ(bb_probe(later), BB_Win);

  search_input.init();
  search_input.book = false;
  const auto fresh = analyse(later);

  search_input.init();
  search_input.book = false;
  analyse(position("W:W25-27,44:BK19"));
  EXPECT_EQ(analyse(later), fresh);
  EXPECT_EQ(search_input.bb_root_men, 2);
  EXPECT_LT(fresh.second, Score_BB_Win - 2);  // a win some plies away, not at once
  settings::set("bb-size", "0");
  settings::update();
}

TEST(Search, QuickMoveGivesTheExpectedReplyFromTheTable) {
  setup_search();
  Pos pos = position(Shot_FEN);
  search_to_depth(pos, 6);
  ASSERT_NE(search_output.answer, Move_None);
  Pos after;
  after.copy_from(pos);
  after.play(search_output.move);
  EXPECT_EQ(quick_move(after), search_output.answer);

  EXPECT_EQ(move_to_string(quick_move(position("W:W36:B3"))), "36-31");  // the only move
  EXPECT_EQ(quick_move(position("W:W50:B39,40,44,45")), Move_None);      // no move at all
  tt.clear();
  EXPECT_EQ(quick_move(position("W:W31-50:B1-20")), Move_None);  // nothing known
}
