/*
 * Checks the packed move word and the list that collects, orders and draws moves. Captures are
 * built from text squares, put into a list beside quiet moves, and read back as moves, scores and
 * sizes. The expected order is either written out by hand or taken from a second route, as where
 * repeated best-picking has to agree with a full sort. Lists are cleared before they are reused,
 * and the tests that draw random numbers seed std::rand themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "board/move.h"
#include "helpers.h"

namespace {
// A capture from 35 to 24 taking the given text squares.
Move capture_of(std::initializer_list<int> squares, int from = 35, int to = 24) {
  Bit captured = 0;
  for (int t : squares) set_bit(captured, sq(t));
  return make_move(sq(from), sq(to), captured);
}
}  // namespace

TEST(Move, WordLayout) {
  Move m = capture_of({30, 29});
  EXPECT_EQ(move_from(m), sq(35));
  EXPECT_EQ(move_to(m), sq(24));
  EXPECT_EQ(move_captured(m), bit(sq(30)) | bit(sq(29)));
  EXPECT_TRUE(is_capture(m));
  EXPECT_EQ(capture_count(m), 2);
  // The captured set plays no part in the index, so captures that differ only in the pieces taken
  // share one.
  EXPECT_EQ(move_index(m), sq(35) * 64 + sq(24));
  Move quiet = make_move(sq(32), sq(28));
  EXPECT_FALSE(is_capture(quiet));
  // Without captured bits only origin and destination remain, six bits apiece, so the largest
  // value is 63 * 64 + 63 = 4095.
  EXPECT_LE(quiet, 4095u);
  EXPECT_EQ(Move_None, 0u);
}

TEST(List, MajorityRuleAndDuplicates) {
  List list;
  list.clear();
  list.add_capture(capture_of({30, 29}));
  // Three pieces beat two, so the earlier capture is dropped. After that the smaller capture and
  // the quiet move are ignored, because max_captured stands at 3.
  list.add_capture(capture_of({30, 29, 19}));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.max_captured, 3);
  list.add_capture(capture_of({30, 29}));
  EXPECT_EQ(list.size(), 1);
  list.add_quiet(sq(32), sq(28));
  EXPECT_EQ(list.size(), 1);

  list.clear();
  list.add_capture(capture_of({30, 29, 19, 18}));
  // An equal capture of four pieces is stored once, while the two-piece pair below is stored
  // twice. Callers cannot rely on small captures being free of duplicates.
  list.add_capture(capture_of({30, 29, 19, 18}));
  EXPECT_EQ(list.size(), 1);
  list.clear();
  list.add_capture(capture_of({30, 29}));
  list.add_capture(capture_of({30, 29}));
  EXPECT_EQ(list.size(), 2);

  list.clear();
  list.add_quiet(sq(32), sq(28));
  EXPECT_EQ(list.size(), 1);
  EXPECT_EQ(list.max_captured, 0);
}

TEST(List, StepsAndSorting) {
  List list;
  list.clear();
  // add_steps takes origins, so 31 and 33 step to 27 and 29. add_steps_to takes destinations, so
  // 27 reached going north-west comes from 32.
  list.add_steps(bit(sq(33)) | bit(sq(31)), NE);
  list.add_steps_to(bit(sq(27)), NW);
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list.move(0), make_move(sq(31), sq(27)));
  EXPECT_EQ(list.move(1), make_move(sq(33), sq(29)));
  EXPECT_EQ(list.move(2), make_move(sq(32), sq(27)));

  list.clear();
  for (int i = 0; i < 4; ++i) list.add(make_move(sq(31 + i), sq(26 + i)));
  const int scores[] = {5, 9, 5, 9};
  for (int i = 0; i < 4; ++i) list.set_score(i, scores[i]);
  list.sort();
  const int order[] = {1, 3, 0, 2};  // highest first, ties in list order
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.move(i), make_move(sq(31 + order[i]), sq(26 + order[i])));
    EXPECT_EQ(list.score(i), scores[order[i]]);
  }
  EXPECT_EQ(list.max_score(), 9);

  // Entry 3 is the original third move, 33-28 with score 5. The entries ahead of it move down one
  // place and keep their order.
  list.move_to_front(3);
  EXPECT_EQ(list.move(0), make_move(sq(33), sq(28)));
  EXPECT_EQ(list.move(1), make_move(sq(32), sq(27)));
  EXPECT_EQ(list.score(0), 5);
  EXPECT_EQ(list.find(make_move(sq(33), sq(28))), 0);
  EXPECT_FALSE(list.contains(make_move(sq(40), sq(35))));
  EXPECT_EQ(list.find(make_move(sq(40), sq(35))), -1);
}

TEST(List, PickingEachBestInTurnGivesTheSortedOrder) {
  std::srand(7);
  for (int trial = 0; trial < 200; ++trial) {
    List list;
    int n = 1 + std::rand() % 40;
    for (int i = 0; i < n; ++i) {
      // With at most 40 moves the origins run from 6 to 45, so the words are distinct.
      list.add(make_move(i % 50 + 6, i / 50 + 6));
      // The low part falls from 63 to 24 along the list, so among equal leading parts the earlier
      // move wins. With no ties there is one correct order for both methods.
      list.set_score(i, (std::rand() % 6) * 64 + 63 - i);  // distinct, equal leading parts
    }
    List sorted = list;
    sorted.sort();
    for (int i = 0; i < n; ++i) {
      // Places before i must stay untouched, which is why i has to rise from 0 without gaps.
      list.pick_best(i);
      ASSERT_EQ(list.move(i), sorted.move(i)) << "trial " << trial << " index " << i;
      ASSERT_EQ(list.score(i), sorted.score(i));
    }
  }
}

TEST(List, SortByMoveOrdersByOriginDestinationAndCaptures) {
  List list;
  list.clear();
  Move a = capture_of({30}, 35, 24);
  Move b = capture_of({29}, 35, 24);
  Move c = make_move(sq(40), sq(34));
  Move d = make_move(sq(35), sq(30));
  for (Move m : {b, d, a, c}) list.add(m);
  for (int i = 0; i < 4; ++i) list.set_score(i, i);
  list.sort_by_move();
  EXPECT_EQ(list.move(0), c);  // highest origin first
  EXPECT_EQ(list.move(1), d);  // then the higher destination
  EXPECT_EQ(list.move(2), a);  // then the higher captured set
  EXPECT_EQ(list.move(3), b);
  EXPECT_EQ(list.score(0), 3);  // scores travel with their moves
  EXPECT_EQ(list.score(3), 0);
}

TEST(List, CapturedCommon) {
  List list;
  list.clear();
  list.add_capture(capture_of({30, 29, 19, 18}));
  list.add_capture(capture_of({30, 29, 19, 13}));
  list.add_capture(capture_of({30, 29, 19, 14}, 35, 25));
  // The first two captures share 30, 29 and 19 and differ in 18 against 13. The third ends on 25
  // and must not narrow the result.
  EXPECT_EQ(list.captured_common(sq(35), sq(24)), bit(sq(30)) | bit(sq(29)) | bit(sq(19)));
  EXPECT_EQ(list.captured_common(sq(35), sq(25)), move_captured(list.move(2)));
  // With no matching move the intersection keeps its starting value of all ones, so it does not
  // describe a real captured set.
  EXPECT_EQ(list.captured_common(sq(1), sq(7)), ~Bit{0});
}

TEST(List, PickWeightedFollowsTheScores) {
  List list;
  list.clear();
  EXPECT_EQ(list.pick_weighted(30), Move_None);
  EXPECT_EQ(list.max_score(), Empty_List_Score);
  list.add(make_move(sq(31), sq(26)));
  list.add(make_move(sq(32), sq(28)));
  list.add(make_move(sq(33), sq(29)));
  list.set_score(0, 0);
  list.set_score(1, 0);
  list.set_score(2, -1000);  // weight exp(-300): practically never
  std::srand(3);
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 4000; ++i) counts[list.find(list.pick_weighted(30))]++;
  EXPECT_EQ(counts[2], 0);
  // The standard deviation of a fair split of 4000 draws is about 32, so a tolerance of 200 leaves
  // over six deviations.
  EXPECT_NEAR(counts[0], 2000, 200);
  EXPECT_NEAR(counts[1], 2000, 200);
}

TEST(List, GrowsPastItsInlineRoomAndCopiesWhole) {
  List list;
  list.clear();
  const int n = List_Capacity + 10;
  // Counting from 1 keeps clear of Move_None, which is 0.
  for (int i = 0; i < n; ++i) list.add(Move(i + 1));
  ASSERT_EQ(list.size(), n);
  for (int i = 0; i < n; ++i) list.set_score(i, i % 7);
  list.sort();  // the sentinel goes one past the last move
  for (int i = 1; i < n; ++i) ASSERT_GE(list.score(i - 1), list.score(i));
  // One move is added per origin bit, even on the board edge, so masking out impossible steps is
  // the caller's job.
  list.add_steps(Board_Mask, NW);  // quiet moves grow the list too
  EXPECT_EQ(list.size(), n + popcount(Board_Mask));

  List copy = list;  // a copy owns its moves
  list.clear();
  list.add(Move(7));
  ASSERT_EQ(copy.size(), n + popcount(Board_Mask));
  for (int i = 1; i < n; ++i) ASSERT_GE(copy.score(i - 1), copy.score(i));
  // Sorting has shuffled the first n moves, so they are compared as a set with counts. The steps
  // added afterwards lie beyond them.
  std::multiset<Move> moves(copy.moves, copy.moves + n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(moves.count(Move(i + 1)), 1u) << i;
  List small;
  small.clear();
  small.add(Move(3));
  copy = small;  // a grown list takes a small one
  ASSERT_EQ(copy.size(), 1);
  EXPECT_EQ(copy.move(0), Move(3));
}
