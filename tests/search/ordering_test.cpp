#include "search/ordering.h"

#include <gtest/gtest.h>

#include "board/gen.h"
#include "search_setup.h"

namespace {

// The order in which the search takes the moves of a node.
void order(List& list, int tt_move, const History& history) {
  score_moves(list, tt_move, history);
  for (int i = 0; i < list.size(); i++) list.pick_best(i);
}

}  // namespace

TEST(History, UpdatesMoveTowardsTheirBounds) {
  History history;
  EXPECT_EQ(history.value(100), 2048);
  history.good(100);
  EXPECT_EQ(history.value(100), 2080);
  history.bad(200);
  EXPECT_EQ(history.value(200), 2016);
  for (int i = 0; i < 1000; i++) {
    history.good(100);
    history.bad(200);
  }
  EXPECT_EQ(history.value(100), 4033);
  EXPECT_EQ(history.value(200), 63);
  history.clear();
  EXPECT_EQ(history.value(100), 2048);
  EXPECT_EQ(history.value(200), 2048);
}

TEST(History, NodeUpdateRewardsBestAndPunishesEarlierMoves) {
  setup_search();
  List list;
  gen_moves(list, position("W:W31-50:B1-20"));
  ASSERT_GE(list.size(), 4);
  History history;
  history.update(list, list.move(2));
  EXPECT_EQ(history.value(move_index(list.move(0))), 2016);
  EXPECT_EQ(history.value(move_index(list.move(1))), 2016);
  EXPECT_EQ(history.value(move_index(list.move(2))), 2080);
  EXPECT_EQ(history.value(move_index(list.move(3))), 2048);

  history.clear();
  history.update(list, list.move(0));  // best move first: only it changes
  EXPECT_EQ(history.value(move_index(list.move(0))), 2080);
  for (int i = 1; i < list.size(); i++) EXPECT_EQ(history.value(move_index(list.move(i))), 2048);
}

TEST(MoveOrder, TableMoveFirstThenHistoryWithGenerationOrderKept) {
  setup_search();
  List generated;
  gen_moves(generated, position("W:W31-50:B1-20"));
  ASSERT_EQ(generated.size(), 9);

  // Neutral history: generation order apart from the table move.
  History history;
  List list = generated;
  order(list, move_index(generated.move(5)), history);
  EXPECT_EQ(list.move(0), generated.move(5));
  for (int i = 1, j = 0; i < list.size(); i++, j++) {
    if (j == 5) j++;
    EXPECT_EQ(list.move(i), generated.move(j));
  }

  // A table move that matches nothing leaves history order.
  history.good(move_index(generated.move(7)));
  history.bad(move_index(generated.move(0)));
  list = generated;
  order(list, 0, history);
  EXPECT_EQ(list.move(0), generated.move(7));
  EXPECT_EQ(list.move(1), generated.move(1));
  EXPECT_EQ(list.move(list.size() - 1), generated.move(0));
}

TEST(MoveOrder, IndexToFrontShiftsTheEarlierMovesBack) {
  setup_search();
  List generated;
  gen_moves(generated, position("W:W31-50:B1-20"));
  List list = generated;
  EXPECT_TRUE(move_index_to_front(list, move_index(generated.move(3))));
  EXPECT_EQ(list.move(0), generated.move(3));
  for (int i = 0; i < 3; i++) EXPECT_EQ(list.move(i + 1), generated.move(i));
  for (int i = 4; i < list.size(); i++) EXPECT_EQ(list.move(i), generated.move(i));
  list = generated;
  EXPECT_FALSE(move_index_to_front(list, 0));
  for (int i = 0; i < list.size(); i++) EXPECT_EQ(list.move(i), generated.move(i));
}

TEST(MoveOrder, GrownListKeepsKeysApartAndListOrderWithinThem) {
  // More moves than the inline room, with distinct indices 1..301. The last
  // move's history value is one above the first's: it must still come before
  // it, and the neutral moves keep their list order ahead of both.
  const int n = List_Capacity + 45;
  List generated;
  for (int i = 1; i <= n; i++) generated.add(make_move(i >> 6, i & 63));
  ASSERT_EQ(generated.size(), n);
  const int first = move_index(generated.move(0)), last = move_index(generated.move(n - 1));
  History history;
  for (int i = 0; i < 4; i++) history.bad(first);
  for (bool good : {false, false, true, false, false, false}) good ? history.good(last) : history.bad(last);
  ASSERT_EQ(history.value(last), history.value(first) + 1);

  List list = generated;
  order(list, 0, history);
  for (int i = 0; i < n - 2; i++) EXPECT_EQ(list.move(i), generated.move(i + 1)) << i;
  EXPECT_EQ(list.move(n - 2), generated.move(n - 1));
  EXPECT_EQ(list.move(n - 1), generated.move(0));
}
