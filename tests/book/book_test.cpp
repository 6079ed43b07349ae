#include "book/book.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "front/engine.h"

namespace {

class Book : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    build_tables();
  }

  static Board start() { return fen_read(Start_FEN); }

  static Pos pos_of(const Board& board) {
    Pos pos;
    pos.init(board);
    return pos;
  }

  static std::optional<std::string> read(const std::string& text, const Board& root = start(),
                                         int table_bits = Book_Bits) {
    std::istringstream in(text);
    return book_read(in, root, table_bits);
  }

  // How often each move is chosen in the position over many draws.
  static std::map<std::string, int> choices(const Pos& pos, int margin, int draws) {
    std::map<std::string, int> seen;
    for (int i = 0; i < draws; ++i) {
      Move m = book_move(pos, margin);
      seen[m == Move_None ? "none" : move_to_string(m)] += 1;
    }
    return seen;
  }
};

// The nine first moves of White, in the order the book lists them: origin
// from high to low, then destination from high to low.
const char* const First_Moves[9] = {"35-30", "34-30", "34-29", "33-29", "33-28",
                                    "32-28", "32-27", "31-27", "31-26"};

// A one-ply book giving each first move's child the listed score.
std::string one_ply_book(const int (&child_scores)[9]) {
  std::string text = "1";
  for (int s : child_scores) text += " 0 " + std::to_string(s);
  return text + "\n";
}

// Writes the complete tree below root down to the given depth, each position
// once, leaves scored by leaf_score. This is how a book tool would write it.
std::string full_book(const Board& root, int depth,
                      const std::function<int(const Board&)>& leaf_score) {
  std::ostringstream out;
  std::set<std::uint64_t> seen;
  std::function<void(const Board&, int)> walk = [&](const Board& b, int ply) {
    if (!seen.insert(compute_key(b)).second) return;
    List list;
    gen_moves(list, b);
    if (ply == depth || list.size() == 0) {
      out << "0 " << leaf_score(b) << "\n";
      return;
    }
    out << "1\n";
    list.sort_by_move();
    for (int i = 0; i < list.size(); ++i) walk(b.after(list.move(i)), ply + 1);
  };
  walk(root, 0);
  return out.str();
}

TEST_F(Book, LeafRootGivesNoMoveAndNeedsTrailingWhiteSpace) {
  EXPECT_EQ(read("0 25\n"), std::nullopt);
  EXPECT_EQ(book_move(pos_of(start()), 0), Move_None);
  EXPECT_EQ(read("0 25"), "load(): EOF");
}

TEST_F(Book, ChildrenFollowCanonicalOrderAndTheLowestChildIsChosen) {
  // 33-28 and 31-26 leave the opponent the lowest score.
  ASSERT_EQ(read(one_ply_book({50, 40, 30, 20, -7, 10, 60, 70, -7})), std::nullopt);
  auto seen = choices(pos_of(start()), 0, 400);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_GT(seen["33-28"], 100);
  EXPECT_GT(seen["31-26"], 100);
  // After any first move the child is a leaf: no book move there.
  Pos child = pos_of(start().after(parse_move("33-28")));
  EXPECT_EQ(book_move(child, 100), Move_None);
}

TEST_F(Book, MarginKeepsNearMovesWithExponentialWeights) {
  // Moves scoring -10 and -12 are kept with margin 5, -40 and the rest are not.
  ASSERT_EQ(read(one_ply_book({500, 500, 10, 500, 12, 500, 40, 500, 500})), std::nullopt);
  std::srand(12345);
  const int draws = 4000;
  auto seen = choices(pos_of(start()), 5, draws);
  EXPECT_EQ(seen.size(), 2u);
  // Weights 1 and exp(-0.6): the second move is chosen with probability 0.354.
  EXPECT_NEAR(seen["33-28"] / double(draws), 0.354, 0.04);
  EXPECT_EQ(seen["33-28"] + seen["34-29"], draws);
  // Margin 30 reaches the move scoring -40 as well.
  EXPECT_EQ(choices(pos_of(start()), 30, 2000).size(), 3u);
}

TEST_F(Book, ScoresAreBackedUpByNegamax) {
  // Two plies from the start; the leaves have White to move. After 32-28 every
  // leaf scores 30 for White, so 32-28 is worth 30. After any other first move
  // the leaves score 100, except that Black's moves from 20 leave White -50:
  // Black picks those, and the move is worth -50.
  auto on = [](const Board& b, int side, int square) {
    return has_bit(b.pieces[side], square_to_bit[square - 1]);
  };
  std::string text = full_book(start(), 2, [&](const Board& b) {
    if (on(b, White, 28) && !on(b, White, 32)) return 30;
    return on(b, Black, 20) ? 100 : -50;
  });
  ASSERT_EQ(read(text), std::nullopt);
  auto seen = choices(pos_of(start()), 0, 50);
  EXPECT_EQ(seen["32-28"], 50);
  // Black, after 33-28, picks one of its two moves from 20.
  auto replies = choices(pos_of(start().after(parse_move("33-28"))), 0, 100);
  EXPECT_EQ(replies["20-24"] + replies["20-25"], 100);
}

// Negamax over the complete tree below b, the oracle for the book's scores.
int tree_value(const Board& b, int depth, const std::function<int(const Board&)>& leaf_score) {
  List list;
  gen_moves(list, b);
  if (depth == 0 || list.size() == 0) return leaf_score(b);
  int best = -2001;
  for (int i = 0; i < list.size(); ++i)
    best = std::max(best, -tree_value(b.after(list.move(i)), depth - 1, leaf_score));
  return best;
}

TEST_F(Book, TranspositionsAreWrittenOnceAndFoundByEveryPath) {
  auto leaf_score = [](const Board& b) { return int(compute_key(b) % 201) - 100; };
  // Trailing text after the tree is never read.
  ASSERT_EQ(read(full_book(start(), 4, leaf_score) + "trailing words\n"), std::nullopt);

  // The same position reached by two move orders; the second one has no
  // tokens of its own in the file.
  const char* const paths[][3] = {{"32-28", "19-23", "33-29"}, {"33-29", "19-23", "32-28"}};
  for (const auto& path : paths) {
    Board b = start();
    int ply = 0;
    for (const char* text : path) {
      b = b.after(parse_move(text));
      ++ply;
      // The moves the book may choose: those of the best value in the oracle.
      List list;
      gen_moves(list, b);
      int best = -2001;
      std::set<Move> best_moves;
      for (int i = 0; i < list.size(); ++i) {
        int v = -tree_value(b.after(list.move(i)), 3 - ply, leaf_score);
        if (v > best) best_moves.clear(), best = v;
        if (v == best) best_moves.insert(list.move(i));
      }
      Pos pos = pos_of(b);
      for (int i = 0; i < 20; ++i) EXPECT_TRUE(best_moves.count(book_move(pos, 0))) << text;
    }
  }
}

TEST_F(Book, KingCyclesBackToALineStillBeingReadEnd) {
  // Four plies of king moves lead back to the root, which is still being read.
  const Board kings = fen_read("W:WK50:BK1");
  ASSERT_EQ(read(full_book(kings, 4, [](const Board&) { return 10; }), kings), std::nullopt);
  Move m = book_move(pos_of(kings), 0);
  EXPECT_TRUE(is_legal(m, kings));
}

TEST_F(Book, MalformedFilesAreRefusedWithAMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "load(): EOF"},
      {"1 0 5 0 6\n", "load(): EOF"},
      {"0 x\n", "load(): bad score \"x\""},
      {"0 25x\n", "load(): bad score \"25x\""},
      {"2 0\n", "load(): bad flag \"2\""},
      {"-1\n", "load(): bad flag \"-1\""},
      {"0 32768\n", "load(): bad score \"32768\""},
      {"0 -32769\n", "load(): bad score \"-32769\""},
      {"0 99999999999999999999999\n", "load(): bad score \"99999999999999999999999\""},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.message) << c.text;
  // A refused file leaves no book behind.
  EXPECT_EQ(read("1 0 5 0 6\n"), "load(): EOF");
  EXPECT_EQ(book_move(pos_of(start()), 0), Move_None);
  // The extreme scores are accepted, and backing up -32768 stays in range.
  EXPECT_EQ(read("0 -32768\n"), std::nullopt);
  EXPECT_EQ(read(one_ply_book({-32768, 0, 0, 0, 0, 0, 0, 0, 32767})), std::nullopt);
  EXPECT_EQ(book_move(pos_of(start()), 0), parse_move("35-30"));
}

TEST_F(Book, BooksLargerThanTheTableOrTooDeepAreRefused) {
  // The start position and its nine children need ten entries.
  const std::string ten = one_ply_book({1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(read(ten, start(), 3), "load(): book too large (more than 7 positions)");
  EXPECT_EQ(read(ten, start(), 4), std::nullopt);

  // Kings never run out of new positions: a file of inner-node flags goes on
  // down one line until the depth limit.
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "1\n";
  EXPECT_EQ(read(deep, fen_read("W:WK50:BK1")), "load(): book line longer than 200 plies");
}

TEST_F(Book, PositionWithKeyZeroGetsNoMove) {
  ASSERT_EQ(read(one_ply_book({1, 2, 3, 4, 5, 6, 7, 8, 9})), std::nullopt);
  Pos pos = pos_of(start());
  EXPECT_NE(book_move(pos, 0), Move_None);
  pos.key = 0;
  EXPECT_EQ(book_move(pos, 0), Move_None);
}

}  // namespace
