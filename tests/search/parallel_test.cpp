#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "board/gen.h"
#include "board/notation.h"
#include "search_setup.h"

namespace {

const char* const Shot_FEN = "W:W24,25,34,35,41,42,47,48:B1,3,8-10,18,27,28,30";
const char* const Endgame_FEN = "W:W27,28,32,33,36,38,43:B8,12,13,17,19,23,24";
const char* const Middle_FEN = "W:W27,28,31-33,35-39,41-43,45,47:B6-9,11-14,16-19,22-24";

// Whether every move of `line` is legal where it is played, from `root` on.
bool is_legal_line(const Line& line, const Pos& root) {
  Board board = root;
  for (int i = 0; i < line.count; i++) {
    if (!is_legal(line.moves[i], board)) return false;
    board = board.after(line.moves[i]);
  }
  return true;
}

Finished_Iteration::Result result(int depth, int score, std::initializer_list<Move> moves) {
  Finished_Iteration::Result r;
  r.depth = depth;
  r.score = score;
  for (Move m : moves) r.line.add(m);
  return r;
}

}  // namespace

TEST(ParallelSearch, FinishedIterationKeepsTheDeepestResult) {
  Pos pos = position(Middle_FEN);
  List list;
  gen_moves(list, pos);
  ASSERT_GE(list.size(), 3);
  const Move a = list.move(0), b = list.move(1), c = list.move(2);
  Finished_Iteration finished;
  EXPECT_EQ(finished.depth(), 0);
  struct Case {
    Finished_Iteration::Result published;
    int depth, score;
    Move move;
  };
  const Case cases[] = {
      {result(6, 20, {a, b}), 6, 20, a},  // the first result is kept
      {result(4, -5, {b}), 6, 20, a},     // a shallower one is not
      {result(6, 30, {c}), 6, 20, a},     // nor one as deep
      {result(9, 0, {}), 6, 20, a},       // nor one without a move
      {result(8, -7, {c, a}), 8, -7, c},  // a deeper one replaces it
  };
  for (const Case& test : cases) {
    finished.publish(test.published);
    Finished_Iteration::Result kept = finished.get();
    EXPECT_EQ(finished.depth(), test.depth);
    EXPECT_EQ(kept.depth, test.depth);
    EXPECT_EQ(kept.score, test.score);
    ASSERT_GT(kept.line.count, 0);
    EXPECT_EQ(kept.line.moves[0], test.move);
  }
  EXPECT_EQ(finished.get().line.count, 2);  // the line is kept whole
  finished.clear();
  EXPECT_EQ(finished.depth(), 0);
  EXPECT_EQ(finished.get().line.count, 0);
}

TEST(ParallelSearch, HelpersFinishedIterationEndsThreadZerosOwn) {
  // Thread 0 gives up an iteration once a helper has finished that depth or a deeper
  // one, and searches on below it, before and after.
  setup_search(1);
  Pos pos = position(Middle_FEN);
  List list;
  gen_moves(list, pos);
  start_search_threads();
  Search_Local& local = search_locals[0];
  Line line;
  EXPECT_GT(local.search_root(pos, list, 7, Score_None, line), Score_None);
  EXPECT_TRUE(is_legal_line(line, pos));
  finished_iteration.publish(result(8, 0, {list.move(0)}));
  for (int depth : {8, 7}) {
    tt.clear();  // a fresh tree, well over the nodes between two checks
    EXPECT_THROW(local.search_root(pos, list, depth, Score_None, line), Iteration_Finished) << depth;
  }
  EXPECT_GT(local.search_root(pos, list, 9, Score_None, line), Score_None);
  EXPECT_TRUE(is_legal_line(line, pos));
  end_search_threads();
}

TEST(ParallelSearch, AspirationWindowEndsOnTheExactScore) {
  // A guess far below, far above or near the score of the iteration: the window widens
  // until the score lies inside it, and the iteration gives the move and line of a
  // search with the whole window and its score within a tenth of a man. Not exactly
  // the score: the table keeps the bounds of the failed passes and the reduced-depth
  // cut depends on the window. A bound handed up in place of the score would lie near
  // the guess, hundreds away. The table is cleared before each search, so that each one
  // starts alike.
  setup_search(1);
  for (const char* fen : {Shot_FEN, Endgame_FEN, Middle_FEN}) {
    Pos pos = position(fen);
    List whole;
    gen_moves(whole, pos);
    start_search_threads();
    Search_Local& local = search_locals[0];
    tt.clear();
    List list = whole;
    Line expected;
    const int score = local.search_root(pos, list, 7, Score_None, expected);
    for (int guess : {score - 500, score + 500, score + 3}) {
      tt.clear();
      list = whole;
      Line line;
      EXPECT_NEAR(local.search_root(pos, list, 7, guess, line), score, 10) << fen << " guess " << guess;
      ASSERT_GT(line.count, 0);
      EXPECT_EQ(line.moves[0], expected.moves[0]) << fen << " guess " << guess;
      EXPECT_TRUE(is_legal_line(line, pos));
    }
    end_search_threads();
  }
}

TEST(ParallelSearch, FixedDepthWithTwoToSixteenThreads) {
  // Deep enough that the search outlasts many time slices: on a single core the
  // workers are scheduled, and take part, only while the main thread searches.
  // Thread 0 may end on a helper's finished iteration: the line reported is then the
  // helper's, and must still be a legal line from the root.
  for (int threads : {2, 4, settings::Max_Threads}) {
    setup_search(threads);
    int before = thread_count();
    Pos pos = position(Middle_FEN);
    search_input.move = false;
    search_input.depth = 15;
    search(pos);
    EXPECT_TRUE(is_legal(search_output.move, pos)) << threads;
    EXPECT_TRUE(is_ordinary(search_output.score)) << threads;
    EXPECT_EQ(search_output.depth, 15) << threads;
    EXPECT_EQ(search_output.pv.moves[0], search_output.move) << threads;
    EXPECT_TRUE(is_legal_line(search_output.pv, pos)) << threads;
    EXPECT_EQ(thread_count(), before) << threads;  // every worker joined
    std::int64_t worker_nodes = 0;
    for (int i = 1; i < threads; i++) {
      EXPECT_FALSE(search_locals[i].thread_running) << threads;
      worker_nodes += search_locals[i].node_count.load();
    }
    EXPECT_GT(worker_nodes, 0) << threads;  // the workers took part
  }
}

TEST(ParallelSearch, FindsTheCombinationWithFourThreads) {
  setup_search(4);
  Pos pos = position(Shot_FEN);
  search_input.move = false;
  search_input.depth = 8;
  search(pos);
  EXPECT_EQ(move_to_string(search_output.move), "41-37");
  EXPECT_GE(search_output.score, 100);  // a man up; without the shot White is a man down
}

TEST(ParallelSearch, StopLineEndsItPromptly) {
  setup_search(4);
  Console& console = Console::get();
  int before = thread_count();
  search_input.input = true;
  testing::internal::CaptureStdout();
  {
    Background_Search running(position(Middle_FEN));
    sleep_seconds(0.5);
    EXPECT_EQ(thread_count(), before + 4);  // the search thread and three workers
    console.send("stop");
    EXPECT_TRUE(running.ends_within(10));
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("input \"stop\"\n"), std::string::npos) << out;
  EXPECT_EQ(thread_count(), before);
  std::string line;
  EXPECT_TRUE(input.get_line(line));
  EXPECT_EQ(line, "stop");
}

TEST(ParallelSearch, ClockAndPonderHitEndItPromptly) {
  // Eight threads, also where there are fewer cores: the waiting threads must leave
  // the processor to the ones that stop.
  setup_search(8);
  Console::get();  // its reading thread, started once, is not counted as a search thread
  int before = thread_count();
  search_input.time = 0.3;
  {
    Background_Search running(position(Endgame_FEN));
    EXPECT_TRUE(running.ends_within(20));  // the time per move is up
  }
  EXPECT_GE(search_output.timer.time(), 0.3);
  EXPECT_GT(search_output.depth, 12);
  EXPECT_EQ(thread_count(), before);

  expect_ponder_hit_ends_it(Endgame_FEN);
  EXPECT_EQ(thread_count(), before);
}

TEST(ParallelSearch, RepeatedShortSearchesNeitherHangNorLeak) {
  setup_search(4);
  int before = thread_count();
  Pos pos = position(Middle_FEN);
  auto searches = std::async(std::launch::async, [&] {
    for (int i = 0; i < 300; i++) {
      search_input.move = false;
      search_input.depth = 2 + i % 4;
      search(pos);
      if (!is_legal(search_output.move, pos)) return false;
    }
    return true;
  });
  ASSERT_EQ(searches.wait_for(std::chrono::seconds(240)), std::future_status::ready);
  EXPECT_TRUE(searches.get());
  EXPECT_EQ(thread_count(), before);
}

TEST(ParallelSearch, HelpersSpreadOverTheDepths) {
  // Every helper searches some depths and skips others in any eight in a row (it
  // neither idles nor repeats thread 0's iterations), and from two helpers on, every
  // depth is searched by at least one helper and skipped by another.
  for (int helper = 1; helper < settings::Max_Threads; helper++) {
    for (int first = 1; first + 7 <= Max_Depth; first++) {
      int searched = 0;
      for (int d = first; d < first + 8; d++) searched += !helper_skips(helper, d);
      EXPECT_GT(searched, 0) << helper << " " << first;
      EXPECT_LT(searched, 8) << helper << " " << first;
    }
  }
  for (int d = 1; d <= Max_Depth; d++) {
    EXPECT_NE(helper_skips(1, d), helper_skips(2, d)) << d;
  }
}
