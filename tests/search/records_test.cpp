/*
 * Checks the small records a search reads and fills: the move line, the stopwatch, the request and
 * the result. The first two are tested on local objects. The last two are process-wide globals, so
 * each of those tests first writes non-default values and then checks that the reset call replaces
 * them.
 */
#include "search/records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/settings.h"
#include "board/pos.h"
#include "search/line.h"
#include "search/stopwatch.h"

namespace {

TEST(SearchLine, PrependsAMoveAndKeepsItsCapacity) {
  Line child;
  child.add(11);
  child.add(22);
  Line line;
  line.set(5, child);
  ASSERT_EQ(line.size(), 3);
  EXPECT_EQ(line.move(0), 5u);
  EXPECT_EQ(line.move(1), 11u);
  EXPECT_EQ(line.move(2), 22u);

  Line full;
  // Adds beyond the capacity are dropped, so the line holds 1 up to Capacity.
  for (int i = 0; i < Line::Capacity + 5; i++) full.add(Move(i + 1));
  EXPECT_EQ(full.size(), Line::Capacity);
  line.set(7, full);
  EXPECT_EQ(line.size(), Line::Capacity);
  // The new head shifts the child by one and pushes out its last move: 7, 1, 2, up to Capacity -
  // 1.
  EXPECT_EQ(line.move(Line::Capacity - 1), Move(Line::Capacity - 1));
}

TEST(Stopwatch, AddsUpRunsAndStandsStillWhenStopped) {
  using namespace std::chrono_literals;
  Stopwatch watch;
  watch.reset();
  EXPECT_EQ(watch.time(), 0.0);
  watch.start();
  std::this_thread::sleep_for(20ms);
  // Read while still running, so the time must include the unfinished run.
  EXPECT_GE(watch.time(), 0.02);
  watch.stop();
  const double first = watch.time();
  std::this_thread::sleep_for(10ms);
  watch.stop();  // stopping twice adds nothing
  EXPECT_EQ(watch.time(), first);
  watch.start();
  std::this_thread::sleep_for(10ms);
  watch.stop();
  EXPECT_GE(watch.time(), first + 0.01);
  watch.reset();
  EXPECT_EQ(watch.time(), 0.0);
  EXPECT_FALSE(watch.running);
}

TEST(SearchRecords, InputInitReadsTheSettingsAndRestoresDefaults) {
  settings::init();
  // Only stored as text here; the init call below must bring it into settings::bb_size and copy it
  // into the request.
  settings::set("bb-size", "4");
  search_input.depth = 12;
  search_input.ponder = true;
  search_input.level = true;
  search_input.time = 3.5;
  Search_Input::init();
  EXPECT_EQ(settings::bb_size, 4);
  EXPECT_EQ(search_input.bb_size, 4);
  EXPECT_TRUE(search_input.move);
  EXPECT_TRUE(search_input.book);
  EXPECT_EQ(search_input.depth, 79);
  EXPECT_FALSE(search_input.input);
  EXPECT_EQ(search_input.output, Print_None);
  EXPECT_FALSE(search_input.level);
  EXPECT_EQ(search_input.moves, 0);
  EXPECT_EQ(search_input.time, 1000000.0);
  EXPECT_EQ(search_input.inc, 0.0);
  EXPECT_FALSE(search_input.ponder);
}

TEST(SearchRecords, OutputResetClearsTheResultAndStartsTheTimer) {
  Pos pos;
  pos.key = 0x0123456789ABCDEFull;
  pos.reversible = 17;
  Search_Output& out = search_output;
  out.move = 123;
  out.answer = 45;
  out.score = 77;
  out.depth = 9;
  out.pv.add(123);
  out.iteration = 10;
  // These would give an average depth of 5 / 5 = 1, so the 0.0 expected after the reset shows that
  // the sums were cleared and that zero leaves are handled.
  out.node_count = out.leaf_count = out.ply_sum = 5;
  out.timer.start();
  // Stopped beforehand, so a running timer afterwards can only come from the reset.
  out.timer.stop();
  out.reset(pos);
  EXPECT_EQ(out.move, Move_None);
  EXPECT_EQ(out.answer, Move_None);
  EXPECT_EQ(out.score, 0);
  EXPECT_EQ(out.depth, 0);
  EXPECT_EQ(out.pv.size(), 0);
  EXPECT_EQ(out.iteration, 0);
  EXPECT_EQ(out.node_count, 0);
  EXPECT_EQ(out.average_depth(), 0.0);
  EXPECT_TRUE(out.timer.running);
  EXPECT_EQ(out.root.key, pos.key);
  EXPECT_EQ(out.root.reversible, 17);
  out.leaf_count = 4;
  out.ply_sum = 30;
  // 30 plies over 4 leaves.
  EXPECT_EQ(out.average_depth(), 7.5);
}

}  // namespace
