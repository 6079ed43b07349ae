/*
 * Checks move generation against a slow second implementation that works on row and column
 * coordinates. Reference turns a board into a grid, lists its moves by walking the rules, and can
 * play them to count whole move trees; Exchange_Reference lists the offers expected of
 * gen_exchanges. The tests give both the same fixed, random or crowded boards and compare the
 * results. Generated moves go into a multiset, so a move produced twice fails just as a missing
 * one does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/gen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "helpers.h"

namespace {

// An independent square-by-square generator on a 10 x 10 grid: it walks the
// rules literally and shares nothing with the bitboard generators but the
// square numbering.
class Reference {
 public:
  // A piece code holds the side in p >> 1 and the king flag in p & 1. Empty has neither meaning,
  // so readers of grid_ test for it before splitting the code.
  explicit Reference(const Board& b) : turn_(b.turn) {
    for (auto& row : grid_) row.fill(Empty);
    for (int s = 0; s < 50; ++s) {
      auto [r, c] = coords(s);
      grid_[r][c] = b.piece_on(square_to_bit[s]);
    }
  }

  // Captures come first: when there is one, quiet moves are not even tried. The set merges routes
  // that share start, end and captured squares, which count as one move.
  std::set<Move> moves() const {
    std::vector<Capture> found;
    for (int s = 0; s < 50; ++s) {
      auto [r, c] = coords(s);
      int p = grid_[r][c];
      if (p == Empty || p >> 1 != turn_) continue;
      std::array<std::array<bool, 10>, 10> taken{};
      extend(s, r, c, p & 1, taken, 0, found);
    }
    std::set<Move> result;
    size_t best = 0;
    // found also holds the unfinished stages of longer captures. Keeping the greatest length
    // applies the majority rule and drops those stages at once.
    for (auto& cap : found) best = std::max(best, cap.squares.size());
    if (best > 0) {
      for (auto& cap : found)
        if (cap.squares.size() == best) result.insert(make(cap.from, cap.to, cap.squares));
      return result;
    }
    for (int s = 0; s < 50; ++s) {
      auto [r, c] = coords(s);
      int p = grid_[r][c];
      if (p == Empty || p >> 1 != turn_) continue;
      for (int dr : {-1, 1})
        for (int dc : {-1, 1}) {
          if ((p & 1) == 0 && dr != (turn_ == White ? -1 : 1)) continue;
          for (int rr = r + dr, cc = c + dc; on_board(rr, cc) && grid_[rr][cc] == Empty; rr += dr, cc += dc) {
            result.insert(make(s, square(rr, cc), {}));
            if ((p & 1) == 0) break;
          }
        }
    }
    return result;
  }

  Board board() const {
    Board b;
    b.turn = turn_;
    for (int s = 0; s < 50; ++s) {
      auto [r, c] = coords(s);
      int p = grid_[r][c];
      if (p == Empty) continue;
      set_bit(b.pieces[p >> 1], square_to_bit[s]);
      if (p & 1) set_bit(b.kings, square_to_bit[s]);
    }
    return b;
  }

  // A circuit can end where it began, as in 32x32, so the start square is emptied before the piece
  // is written to its end square; the other order would erase it. Crowning looks at the end square
  // alone, so a man that only passes the far row stays a man.
  void play(Move m) {
    auto [fr, fc] = coords(bit_to_square[move_from(m)]);
    auto [tr, tc] = coords(bit_to_square[move_to(m)]);
    int p = grid_[fr][fc];
    for (Bit x = move_captured(m); x; x = remove_lowest(x)) {
      auto [r, c] = coords(bit_to_square[std::countr_zero(x)]);
      grid_[r][c] = Empty;
    }
    grid_[fr][fc] = Empty;
    if ((p & 1) == 0 && tr == (turn_ == White ? 0 : 9)) p |= 1;
    grid_[tr][tc] = p;
    turn_ ^= 1;
  }

  // Each move is played on a copy, so nothing has to be undone. Depth 0 counts the position itself
  // as 1.
  static std::uint64_t perft(Reference ref, int depth) {
    if (depth == 0) return 1;
    std::uint64_t n = 0;
    for (Move m : ref.moves()) {
      Reference next = ref;
      next.play(m);
      n += perft(next, depth - 1);
    }
    return n;
  }

 private:
  struct Capture {
    int from, to;
    std::vector<int> squares;
  };

  // Even rows have their playing squares on odd columns and odd rows on even ones: s = 27, text
  // square 28, gives row 5, column 4, and square(5, 4) = 25 + 2 brings back 27.
  static std::pair<int, int> coords(int s) {
    int r = s / 5;
    return {r, r % 2 == 0 ? 2 * (s % 5) + 1 : 2 * (s % 5)};
  }
  static int square(int r, int c) { return 5 * r + c / 2; }
  static bool on_board(int r, int c) { return r >= 0 && r < 10 && c >= 0 && c < 10; }
  static Move make(int from, int to, const std::vector<int>& squares) {
    Bit captured = 0;
    for (int s : squares) set_bit(captured, square_to_bit[s]);
    return make_move(square_to_bit[from], square_to_bit[to], captured);
  }

  // The capturing piece has left its square, so that square is free.
  bool free(int from, int r, int c) const {
    return grid_[r][c] == Empty || square(r, c) == from;
  }
  bool enemy(int r, int c) const { return grid_[r][c] != Empty && grid_[r][c] >> 1 != turn_; }

  std::vector<int> taken_list(const std::array<std::array<bool, 10>, 10>& taken) const {
    std::vector<int> out;
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c)
        if (taken[r][c]) out.push_back(square(r, c));
    return out;
  }

  // Depth-first search over one piece's captures; each call records the capture as it stands, then
  // tries to prolong it. Captured pieces stay on the grid until the move is over: they still block
  // the way, and taken stops a second jump over them. Clearing the mark after the inner loop lets
  // the next direction or landing square start from the same state.
  void extend(int from, int r, int c, bool king, std::array<std::array<bool, 10>, 10>& taken, int count,
              std::vector<Capture>& found) const {
    if (count > 0) found.push_back({from, square(r, c), taken_list(taken)});
    for (int dr : {-1, 1})
      for (int dc : {-1, 1}) {
        int rr = r + dr, cc = c + dc;
        if (king)
          while (on_board(rr, cc) && free(from, rr, cc)) rr += dr, cc += dc;
        if (!on_board(rr, cc) || !enemy(rr, cc) || taken[rr][cc]) continue;
        taken[rr][cc] = true;
        for (int lr = rr + dr, lc = cc + dc; on_board(lr, lc) && free(from, lr, lc); lr += dr, lc += dc) {
          extend(from, lr, lc, king, taken, count + 1, found);
          if (!king) break;
        }
        taken[rr][cc] = false;
      }
  }

  std::array<std::array<int, 10>, 10> grid_;
  int turn_;
};

std::multiset<Move> generated(const Board& b) {
  List list;
  gen_moves(list, b);
  return {list.moves, list.moves + list.size()};
}

std::set<std::string> move_texts(const Board& b) {
  List list;
  gen_moves(list, b);
  std::set<std::string> out;
  for (int i = 0; i < list.size(); ++i) out.insert(move_to_string(list.move(i)));
  return out;
}

}  // namespace

TEST(Gen, PerftFromTheStart) {
  const std::uint64_t expected[] = {9, 81, 658, 4265, 27117, 167140, 1049442};
  Pos pos = pos_from_fen(Start_FEN);
  for (int d = 1; d <= 7; ++d) EXPECT_EQ(perft(pos, d, true), expected[d - 1]) << d;
  for (int d = 1; d <= 5; ++d) EXPECT_EQ(perft(pos, d, false), expected[d - 1]) << d;
  // The counting must leave pos with a key that matches its contents and no leftover history.
  EXPECT_EQ(pos.key, compute_key(pos));
  EXPECT_EQ(pos.history_size, 0);
}

TEST(Gen, HandMadePositions) {
  struct Case {
    const char* fen;
    std::set<std::string> moves;
  };
  // Capture texts give start, end, then the captured squares in rising order rather than in the
  // order taken: 46x8x13x32 jumps 32 first, turns at 19 and jumps 13 to land on 8.
  const Case cases[] = {
      // A man captures backwards as well as forwards.
      {"W:W28:B33", {"28x39x33"}},
      // A flying king may land on any empty square behind the piece...
      {"W:WK46:B32", {"46x28x32", "46x23x32", "46x19x32", "46x14x32", "46x10x32", "46x5x32"}},
      // ...unless the capture continues from some of them.
      {"W:WK46:B13,32", {"46x8x13x32", "46x2x13x32"}},
      // Two men beat one king: the majority counts pieces, not their value.
      {"W:W32,45:B19,28,K40", {"32x14x19x28"}},
      // A king taking two beats a man taking one.
      {"W:W17,36,K50:B31,K39,K28", {"50x22x28x39"}},
      // A man passing the crowning row mid-capture continues as a man.
      {"W:W14:B8,9", {"14x12x8x9"}},
      // Four pieces taken around a circuit from either side are one move.
      {"W:W32:B17,18,27,28", {"32x32x17x18x27x28"}},
      // The start position: nine steps.
      {"W:W31-50:B1-20", {"31-27", "31-26", "32-28", "32-27", "33-29", "33-28", "34-30", "34-29", "35-30"}},
      // Black men move towards square 50.
      {"B:W50:B41", {"41-46", "41-47"}},
      // No move at all.
      {"W:W46:B41,37", {}},
  };
  for (const auto& c : cases) {
    Pos pos = pos_from_fen(c.fen);
    EXPECT_EQ(move_texts(pos), c.moves) << c.fen;
    EXPECT_EQ(Reference(pos).moves().size(), c.moves.size()) << c.fen;
    EXPECT_EQ(pos.can_move(pos.turn), !c.moves.empty()) << c.fen;
  }
}

TEST(Gen, CrowningOnlyWhenTheMoveEndsOnTheFarRow) {
  Pos pos = pos_from_fen("W:W14:B8,9");
  List list;
  gen_moves(list, pos);
  ASSERT_EQ(list.size(), 1);
  Undo undo;
  pos.do_move(list.move(0), undo);
  // The man jumps 9 to land on 3, in the far row, then jumps 8 and ends on 12, so it stays a man.
  EXPECT_EQ(pos.piece_on(sq(12)), White_Man);
  EXPECT_EQ(pos.kings, 0u);

  pos = pos_from_fen("B:W50:B41");
  pos.do_move(parse_move("41-47"), undo);
  EXPECT_EQ(pos.piece_on(sq(47)), Black_King);
  EXPECT_TRUE(has_bit(pos.kings, sq(47)));
}

TEST(Gen, MatchesTheReferenceOnRandomPositions) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 3000; ++i) {
    // The limit per side runs from 1 to 15. With a king percentage of 0, random_board still makes
    // kings of pieces that fall on their own crowning row.
    Board b = random_board(rng, 1 + i % 15, i % 3 == 0 ? 0 : 35);
    std::set<Move> want = Reference(b).moves();
    std::multiset<Move> got = generated(b);
    ASSERT_EQ(got, std::multiset<Move>(want.begin(), want.end())) << fen_write(b);
    ASSERT_EQ(b.can_move(b.turn), !want.empty()) << fen_write(b);
  }
}

TEST(Gen, MatchesTheReferenceAlongRandomGames) {
  std::mt19937 rng(99);
  for (int game = 0; game < 40; ++game) {
    Pos pos = pos_from_fen(Start_FEN);
    for (int ply = 0; ply < 200; ++ply) {
      std::set<Move> want = Reference(pos).moves();
      std::multiset<Move> got = generated(pos);
      ASSERT_EQ(got, std::multiset<Move>(want.begin(), want.end())) << fen_write(pos);
      // A game ends without moves; leaving here also keeps the modulus below from dividing by
      // zero.
      if (want.empty()) break;
      auto it = want.begin();
      std::advance(it, rng() % want.size());
      pos.play(*it);
    }
  }
}

TEST(Gen, PerftAgreesWithTheReferenceWithKings) {
  for (const char* fen : {"W:WK46,K50,33,38:BK5,K1,12,18", "B:WK28,31,32:BK23,K15,9", "W:W25,K35:B4,K30,K40"}) {
    Pos pos = pos_from_fen(fen);
    for (int d = 1; d <= 3; ++d) EXPECT_EQ(perft(pos, d, false), Reference::perft(Reference(pos), d)) << fen << " " << d;
  }
}

TEST(Gen, ManyKingsFitTheList) {
  // 25 kings against one man on an open board.
  std::string fen = "W:W";
  for (int t : {1, 3, 5, 6, 8, 10, 12, 14, 16, 18, 20, 21, 23, 25, 27, 29, 31, 33, 35, 36, 38, 40, 42, 44, 48})
    fen += (fen.size() > 3 ? ",K" : "K") + std::to_string(t);
  fen += ":B45";
  Pos pos = pos_from_fen(fen);
  List list;
  gen_moves(list, pos);
  EXPECT_EQ(std::set<Move>(list.moves, list.moves + list.size()).size(), Reference(pos).moves().size());
  EXPECT_LE(list.size(), List_Capacity);
}

namespace {

// Nine kings among seventeen loose pieces: 287 distinct majority captures,
// more than the list's inline room.
const char* const Crowded_Captures_FEN =
    "W:WK2,K3,K4,K5,K35,K36,K45,K46,K49:B8,9,10,12,15,16,17,20,24,26,27,29,32,33,42,43,K47";

// The same position seen from the other side: squares turned half a turn,
// colours and the side to move swapped.
Board colour_flipped(const Board& b) {
  Board f;
  f.turn = b.turn ^ 1;
  for (int s = 0; s < 50; ++s) {
    int from = square_to_bit[s], to = square_to_bit[49 - s];
    for (int side = 0; side < 2; ++side)
      if (has_bit(b.pieces[side], from)) set_bit(f.pieces[side ^ 1], to);
    if (has_bit(b.kings, from)) set_bit(f.kings, to);
  }
  return f;
}

// Kings of the side to move among many pieces of the other side: the
// crowded position with a few pieces moved at random, or a random board with
// three to ten kings against twelve to twenty men and kings.
Board crowded_board(std::mt19937& rng, int i) {
  Board b;
  if (i % 2 == 0) {
    b = pos_from_fen(Crowded_Captures_FEN);
    // moved counts only successful tries, so one to three moves are really made. A try is thrown
    // away when the start is empty, the target is occupied, or a man would land on its crowning
    // row, where no man may stand.
    for (int moved = 0, wanted = 1 + int(rng() % 3); moved < wanted;) {
      Bit all = b.pieces[0] | b.pieces[1];
      int from = square_to_bit[rng() % 50], to = square_to_bit[rng() % 50];
      if (!has_bit(all, from) || has_bit(all, to)) continue;
      int side = has_bit(b.pieces[White], from) ? White : Black;
      bool king = has_bit(b.kings, from);
      if (!king && is_promotion(side, to)) continue;
      b.pieces[side] &= ~bit(from);
      b.kings &= ~bit(from);
      set_bit(b.pieces[side], to);
      if (king) set_bit(b.kings, to);
      ++moved;
    }
  } else {
    b.turn = int(rng() % 2);
    int counts[2];
    counts[b.turn] = 3 + int(rng() % 8);
    counts[b.turn ^ 1] = 12 + int(rng() % 9);
    for (int side = 0; side < 2; ++side)
      for (int placed = 0; placed < counts[side];) {
        int t = square_to_bit[rng() % 50];
        if (has_bit(b.pieces[0] | b.pieces[1], t)) continue;
        set_bit(b.pieces[side], t);
        // The side to move gets kings only; on the other side a piece becomes a king on its
        // crowning row, or one time in eight elsewhere.
        if (side == b.turn || is_promotion(side, t) || rng() % 8 == 0) set_bit(b.kings, t);
        ++placed;
      }
  }
  return b;
}

}  // namespace

TEST(Gen, EveryCaptureOfACrowdedPositionIsGenerated) {
  Board crowded = pos_from_fen(Crowded_Captures_FEN);
  for (const Board& b : {crowded, colour_flipped(crowded)}) {
    std::set<Move> want = Reference(b).moves();
    ASSERT_EQ(want.size(), 287u) << fen_write(b);
    EXPECT_EQ(generated(b), std::multiset<Move>(want.begin(), want.end())) << fen_write(b);
    Pos pos = pos_from_fen(fen_write(b));
    EXPECT_EQ(perft(pos, 2, true), Reference::perft(Reference(b), 2)) << fen_write(b);
    EXPECT_EQ(perft(pos, 2, false), perft(pos, 2, true)) << fen_write(b);
  }
  // One of the captures beyond the first 256 read back and checked as legal.
  Pos pos = pos_from_fen(Crowded_Captures_FEN);
  EXPECT_TRUE(is_legal(parse_move("46x11x17x20x27x32x42x43"), pos));
}

TEST(Gen, CrowdedPositionsMatchTheReference) {
  std::mt19937 rng(16);
  int past_inline_room = 0;
  for (int i = 0; i < 400; ++i) {
    Board b = crowded_board(rng, i);
    std::set<Move> want = Reference(b).moves();
    ASSERT_EQ(generated(b), std::multiset<Move>(want.begin(), want.end())) << fen_write(b);
    // Multiples of 40 are even, so these ten deeper checks run on variants of the crowded
    // position.
    if (i % 40 == 0) {
      Pos pos = pos_from_fen(fen_write(b));
      ASSERT_EQ(perft(pos, 2, true), Reference::perft(Reference(b), 2)) << fen_write(b);
    }
    past_inline_room += want.size() > std::size_t(List_Capacity);
  }
  EXPECT_GT(past_inline_room, 10);  // the positions do outgrow the inline room
}

TEST(Gen, PromotionsAndQuietBuildingBlocks) {
  List list;
  // White: only men on 6-10 can crown.
  gen_promotions(list, pos_from_fen("W:W7,10,11,22:B40"));
  std::set<std::string> texts;
  for (int i = 0; i < list.size(); ++i) texts.insert(move_to_string(list.move(i)));
  EXPECT_EQ(texts, (std::set<std::string>{"7-1", "7-2", "10-4", "10-5"}));
  // Black crowns from row 8.
  gen_promotions(list, pos_from_fen("B:W30:B41,36,45"));
  // 41 crowns on 46 or 47 and 45 only on 50, while 36 is a row too far back. The 3 also shows that
  // gen_promotions starts the list afresh, as the 4 moves from the call above are gone.
  EXPECT_EQ(list.size(), 3);
  // Steps with -5 come before steps with -6 for White.
  list.clear();
  // The mask names the men to move. Square 32 is bit 40, so -5 leads to bit 35, square 28, and -6
  // to bit 34, square 27.
  gen_man_quiets(list, pos_from_fen("W:W32:B1"), bit(sq(32)));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(move_to_string(list.move(0)), "32-28");
  EXPECT_EQ(move_to_string(list.move(1)), "32-27");
}

TEST(Gen, ExchangeOffers) {
  List list;
  list.clear();
  gen_exchanges(list, pos_from_fen("W:W41,48:B4,6,13,25,27,31,36,39,44"));
  ASSERT_EQ(list.size(), 1);
  // After 41-37 Black's man on 31 takes 37 and lands on 42, where the man on 48 takes it back and
  // lands on 37.
  EXPECT_EQ(move_to_string(list.move(0)), "41-37");
  // Without the man on 48 Black's man on 42 would be safe: no offer.
  list.clear();
  gen_exchanges(list, pos_from_fen("W:W41:B4,6,13,25,27,31,36,39,44"));
  for (int i = 0; i < list.size(); ++i) EXPECT_NE(move_to_string(list.move(i)), "41-37");
  // The list is appended to, not cleared.
  list.clear();
  list.add(parse_move("1-6"));
  gen_exchanges(list, pos_from_fen("W:W41,48:B4,6,13,25,27,31,36,39,44"));
  EXPECT_EQ(list.size(), 2);
}

namespace {

// The exchange-offer conditions evaluated square by square on coordinates.
class Exchange_Reference {
 public:
  explicit Exchange_Reference(const Board& b) : board_(b) {}

  // Lists the steps that give up a man and win one back. The order matters, since the test
  // compares vectors: all steps in the first direction by rising square, then all in the second.
  std::vector<Move> moves() const {
    int side = board_.turn;
    // Forward steps as (row, column) offsets, the first one generated first.
    const int fwd[2][2] = {{side == White ? -1 : 1, side == White ? 1 : -1}, {side == White ? -1 : 1, side == White ? -1 : 1}};
    std::vector<Move> out;
    for (int k = 0; k < 2; ++k) {
      int dr = fwd[k][0], dc = fwd[k][1];
      int odr = fwd[1 - k][0], odc = fwd[1 - k][1];
      for (int s = 0; s < 50; ++s) {
        auto [r, c] = rc(s);
        int xr = r + dr, xc = c + dc;
        if (!mine(r, c) || !empty(xr, xc) || land(r, c)) continue;
        // Three ways the man can be taken on (xr, xc): a from straight ahead, landing on the
        // square just left; b from behind along the other forward diagonal, landing ahead; cc from
        // ahead along it, landing behind. For a no empty test is needed, as the step itself frees
        // the landing square.
        bool a = theirs(xr + dr, xc + dc);
        bool b = theirs(xr - odr, xc - odc) && empty(xr + odr, xc + odc);
        bool cc = theirs(xr + odr, xc + odc) && empty(xr - odr, xc - odc);
        // With exactly one way left the landing square is known, and trap judges that square.
        if (a + b + cc != 1) continue;
        bool trapped = a ? trap(r, c) : b ? trap(xr + odr, xc + odc) : trap(xr - odr, xc - odc);
        if (trapped) out.push_back(make_move(square_to_bit[s], square_to_bit[sq_of(xr, xc)]));
      }
    }
    return out;
  }

 private:
  static std::pair<int, int> rc(int s) {
    int r = s / 5;
    return {r, r % 2 == 0 ? 2 * (s % 5) + 1 : 2 * (s % 5)};
  }
  static bool on(int r, int c) { return r >= 0 && r < 10 && c >= 0 && c < 10 && (r + c) % 2 == 1; }
  static int sq_of(int r, int c) { return 5 * r + c / 2; }
  int piece(int r, int c) const { return on(r, c) ? board_.piece_on(square_to_bit[sq_of(r, c)]) : Frame; }
  // Man codes are 2 * side, without the king bit, so kings fail this test and the next.
  bool mine(int r, int c) const { return piece(r, c) == 2 * board_.turn; }
  bool theirs(int r, int c) const { return piece(r, c) == 2 * (board_.turn ^ 1); }
  // Kings count as empty squares here.
  bool empty(int r, int c) const { return on(r, c) && (piece(r, c) & 1 || piece(r, c) == Empty); }

  // An opposing man on (r, c) could jump one of ours from there, in any direction since men
  // capture backwards too. trap refuses such a square because the capture would go on instead of
  // ending there.
  bool hit(int r, int c) const {
    for (int dr : {-1, 1})
      for (int dc : {-1, 1})
        if (mine(r + dr, c + dc) && empty(r + 2 * dr, c + 2 * dc)) return true;
    return false;
  }
  // One of our men must be able to jump (r, c) forwards into an empty square, and the square
  // behind that man must hold another of ours or lie off the board, so that it is covered from
  // behind.
  bool trap(int r, int c) const {
    if (hit(r, c)) return false;
    int gr = board_.turn == White ? -1 : 1;
    for (int gc : {-1, 1})
      if (empty(r + gr, c + gc) && mine(r - gr, c - gc) &&
          (mine(r - 2 * gr, c - 2 * gc) || !on(r - 2 * gr, c - 2 * gc)))
        return true;
    return false;
  }
  // Leaving (r, c) would give an opposing man a landing square: it stands two steps away with one
  // of ours between, so it could capture that man instead.
  bool land(int r, int c) const {
    for (int dr : {-1, 1})
      for (int dc : {-1, 1})
        if (theirs(r + 2 * dr, c + 2 * dc) && mine(r + dr, c + dc)) return true;
    return false;
  }

  Board board_;
};

}  // namespace

TEST(Gen, ExchangeOffersMatchTheirDefinitionOnRandomPositions) {
  std::mt19937 rng(31);
  int offers = 0;
  for (int i = 0; i < 3000; ++i) {
    Board b = random_board(rng, 6 + i % 15, 0);
    // Even at 0 percent random_board puts kings on crowning rows; taking them off the board,
    // rather than making them men, avoids men on those rows.
    b.pieces[0] &= ~b.kings;  // men only
    b.pieces[1] &= ~b.kings;
    b.kings = 0;
    List list;
    list.clear();
    gen_exchanges(list, b);
    std::vector<Move> want = Exchange_Reference(b).moves();
    ASSERT_EQ(std::vector<Move>(list.moves, list.moves + list.size()), want) << fen_write(b);
    offers += list.size();
  }
  EXPECT_GT(offers, 100);  // the positions do exercise the offers
}
