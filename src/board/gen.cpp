#include "board/gen.h"

#include <cassert>

namespace {

struct Man_Capture {
  List& list;
  Move origin;  // origin bit already shifted into place
  Bit empty;    // empty squares, including the capturing man's own square

  template <int D>
  void try_dir(int a, Bit captured, Bit opp_left) {
    Bit x = towards<D>(bit(a)) & opp_left;
    if (x && (towards<D>(x) & empty)) extend(a + 2 * D, captured | x, opp_left & ~x);
  }

  [[gnu::noinline]] void extend(int a, Bit captured, Bit opp_left) {
    try_dir<NW>(a, captured, opp_left);
    try_dir<NE>(a, captured, opp_left);
    try_dir<SW>(a, captured, opp_left);
    try_dir<SE>(a, captured, opp_left);
    list.add_capture(captured | origin | Move(a));
  }
};

// The squares from which a man jumps in direction D over a piece of `opp`.
template <int D>
Bit jump_squares(Bit opp, Bit empty) {
  return from_side<D>(opp) & from_side<2 * D>(empty);
}

// The men that can start a capture in direction D.
template <int D>
Bit capture_starts(Bit men, Bit opp, Bit empty) {
  return men & jump_squares<D>(opp, empty);
}

// The squares from which a man that has just jumped in direction D may jump
// on: back the way it came is never possible (the piece it took is no longer
// there to jump), and only that jump could use the square the man started on.
template <int D>
Bit onward_squares(Bit opp, Bit empty) {
  return (D == -NW ? 0 : jump_squares<NW>(opp, empty)) | (D == -NE ? 0 : jump_squares<NE>(opp, empty)) |
         (D == -SW ? 0 : jump_squares<SW>(opp, empty)) | (D == -SE ? 0 : jump_squares<SE>(opp, empty));
}

template <int D>
void man_captures_dir(Man_Capture& c, Bit starts, Bit opp) {
  // Most captures take one piece: those are added without the search.
  const Bit onward = onward_squares<D>(opp, c.empty);
  for (Bit f = starts; f; f = remove_lowest(f)) {
    int a = std::countr_zero(f);
    c.origin = Move(a) << 6;
    if (!has_bit(onward, a + 2 * D)) {
      c.list.add_capture(bit(a + D) | c.origin | Move(a + 2 * D));
      continue;
    }
    Bit empty = c.empty;
    c.empty |= bit(a);
    c.extend(a + 2 * D, bit(a + D), opp & ~bit(a + D));
    c.empty = empty;
  }
}

struct King_Capture {
  List& list;
  Move origin;
  Bit empty;  // empty squares including the king's own square

  // The landing squares beyond x in direction d seen from `seen_from`: the
  // empty run that starts right behind x.
  Bit landings(int seen_from, int x) const {
    Bit ray = Behind[seen_from][x];
    Bit blockers = ray & ~empty;
    if (!blockers) return ray;
    int first = Line_Step[seen_from][x] > 0 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    return Between[x][first];
  }

  void over(int seen_from, int x, int d, Bit captured, Bit opp_left) {
    captured |= bit(x);
    opp_left &= ~bit(x);
    int first = x + d;
    Bit lands = landings(seen_from, x);
    // Walk the landing squares outwards from the captured piece.
    while (lands) {
      int l = d > 0 ? std::countr_zero(lands) : 63 - std::countl_zero(lands);
      lands &= ~bit(l);
      for (Bit ys = Jump_Lines[l] & opp_left; ys; ys = remove_lowest(ys)) {
        int y = std::countr_zero(ys);
        if (Between[l][y] & ~empty) continue;
        int e = Line_Step[l][y];
        // Straight on, only the first landing square continues: it already
        // reaches every piece further along the line.
        if (e == d && l != first) continue;
        if (has_bit(empty, y + e)) over(l, y, e, captured, opp_left);
      }
      list.add_capture(captured | origin | Move(l));
    }
  }
};

// Appends each move it is handed to a list that has room for them; the count
// is set when it goes out of scope.
class Append {
 public:
  explicit Append(List& list) : list_(list), out_(list.moves + list.count) {}
  Append(const Append&) = delete;
  ~Append() { list_.count = int(out_ - list_.moves); }
  void operator()(Move m) { *out_++ = m; }

 private:
  List& list_;
  Move* out_;
};

// The caller has made room for two moves per man.
template <int Side_To_Move>
void man_quiets(List& list, Bit men, Bit empty) {
  Append append(list);
  for_each_man_step<Side_To_Move>(men, empty, append);
}

template <int Side_To_Move>
int man_quiet_count(Bit men, Bit empty) {
  using F = Forward<Side_To_Move>;
  return popcount(men & from_side<F::Left>(empty)) + popcount(men & from_side<F::Right>(empty));
}

// Most positions have no capture: rule that out for the men with whole-set
// shifts before entering the capture search, which kings always need.
bool may_capture(const Board& pos) {
  Bit own = pos.pieces[pos.turn], opp = pos.pieces[pos.turn ^ 1];
  Bit empty = Board_Mask & ~(own | opp);
  Bit men = own & ~pos.kings;
  Bit starts = capture_starts<NW>(men, opp, empty) | capture_starts<NE>(men, opp, empty) |
               capture_starts<SW>(men, opp, empty) | capture_starts<SE>(men, opp, empty);
  return starts || (own & pos.kings);
}

}  // namespace

void gen_man_quiets(List& list, const Board& pos, Bit men) {
  if (!list.room_for_quiets(2 * popcount(men))) return;
  Bit empty = Board_Mask & ~(pos.pieces[0] | pos.pieces[1]);
  if (pos.turn == White)
    man_quiets<White>(list, men, empty);
  else
    man_quiets<Black>(list, men, empty);
}

void gen_man_captures(List& list, const Board& pos, Bit men) {
  Bit opp = pos.pieces[pos.turn ^ 1];
  Bit empty = Board_Mask & ~(pos.pieces[0] | pos.pieces[1]);
  Bit nw = capture_starts<NW>(men, opp, empty), ne = capture_starts<NE>(men, opp, empty);
  Bit sw = capture_starts<SW>(men, opp, empty), se = capture_starts<SE>(men, opp, empty);
  if ((nw | ne | sw | se) == 0) return;  // the common case
  Man_Capture c{list, 0, empty};
  man_captures_dir<NW>(c, nw, opp);
  man_captures_dir<NE>(c, ne, opp);
  man_captures_dir<SW>(c, sw, opp);
  man_captures_dir<SE>(c, se, opp);
}

void gen_king_captures(List& list, const Board& pos, int king) {
  Bit opp = pos.pieces[pos.turn ^ 1];
  Bit occ = pos.pieces[0] | pos.pieces[1];
  King_Capture c{list, Move(king) << 6, (Board_Mask & ~occ) | bit(king)};
  for (Bit xs = Jump_Lines[king] & opp; xs; xs = remove_lowest(xs)) {
    int x = std::countr_zero(xs);
    if (Between[king][x] & occ) continue;
    int d = Line_Step[king][x];
    if (has_bit(c.empty, x + d)) c.over(king, x, d, 0, opp);
  }
}

void gen_captures(List& list, const Board& pos) {
  list.clear();
  Bit own = pos.pieces[pos.turn];
  gen_man_captures(list, pos, own & ~pos.kings);
  for (Bit k = own & pos.kings; k; k = remove_lowest(k)) gen_king_captures(list, pos, std::countr_zero(k));
}

bool gen_captures_if_any(List& list, const Board& pos) {
  if (!may_capture(pos)) return false;
  gen_captures(list, pos);
  return list.size() > 0;
}

// Into a cleared list: one position's quiet moves always fit its inline room.
void gen_quiets(List& list, const Board& pos) {
  list.clear();
  Append append(list);
  if (pos.turn == White)
    for_each_quiet<White>(pos, append);
  else
    for_each_quiet<Black>(pos, append);
}

void gen_moves(List& list, const Board& pos) {
  if (!gen_captures_if_any(list, pos)) gen_quiets(list, pos);
}

int count_moves(const Board& pos) {
  if (may_capture(pos)) {
    List list;
    gen_captures(list, pos);
    if (list.size() > 0) return list.size();
  }
  Bit own = pos.pieces[pos.turn];
  Bit empty = Board_Mask & ~(own | pos.pieces[pos.turn ^ 1]);
  Bit men = own & ~pos.kings;
  int count = pos.turn == White ? man_quiet_count<White>(men, empty) : man_quiet_count<Black>(men, empty);
  for (Bit k = own & pos.kings; k; k = remove_lowest(k)) count += popcount(king_reach(std::countr_zero(k), ~empty) & empty);
  return count;
}

void gen_promotions(List& list, const Board& pos) {
  list.clear();
  Bit men = pos.pieces[pos.turn] & ~pos.kings;
  gen_man_quiets(list, pos, men & Row_Mask[pos.turn == White ? 1 : 8]);
}

namespace {

// Quiet man moves after which the opponent has exactly one way to take the
// moved man, and its capturing man lands where it is taken back. Kings count
// as empty squares; the quiescence search calls this only without kings.
template <int Side_To_Move>
void exchanges(List& list, Bit mine, Bit theirs) {
  constexpr int D1 = Side_To_Move == White ? NE : SW;  // generated first
  constexpr int D2 = Side_To_Move == White ? NW : SE;
  Bit empty = Board_Mask & ~(mine | theirs);  // kings count as empty here

  // Hit(z): a piece on z could capture one of the mover's men.
  Bit hit = (from_side<NW>(mine) & from_side<2 * NW>(empty)) | (from_side<NE>(mine) & from_side<2 * NE>(empty)) |
            (from_side<SW>(mine) & from_side<2 * SW>(empty)) | (from_side<SE>(mine) & from_side<2 * SE>(empty));
  // Trap(z): a man of the mover behind z takes a piece on z forwards, and
  // that piece cannot take it back.
  Bit trap_g1 = from_side<D1>(empty) & from_side<-D1>(mine) & ~from_side<-2 * D1>(Board_Mask & ~mine);
  Bit trap_g2 = from_side<D2>(empty) & from_side<-D2>(mine) & ~from_side<-2 * D2>(Board_Mask & ~mine);
  Bit trap = (trap_g1 | trap_g2) & ~hit;
  // Land(z): an opponent's man could capture one of the mover's men and land on z.
  Bit land = (from_side<2 * NW>(theirs) & from_side<NW>(mine)) | (from_side<2 * NE>(theirs) & from_side<NE>(mine)) |
             (from_side<2 * SW>(theirs) & from_side<SW>(mine)) | (from_side<2 * SE>(theirs) & from_side<SE>(mine));

  auto origins = [&]<int D, int Other>() {
    // f: the man that moves; x = f + D its destination.
    Bit f = mine & from_side<D>(empty) & ~land;
    // Case a: a man on x + D takes back over x onto f.
    Bit case_a = f & from_side<2 * D>(theirs);
    Bit trap_a = trap;
    // Case b: a man on x - Other takes over x onto x + Other.
    Bit case_b = f & from_side<D - Other>(theirs) & from_side<D + Other>(empty);
    Bit trap_b = from_side<D + Other>(trap);
    // Case c: a man on x + Other takes over x onto x - Other.
    Bit case_c = f & from_side<D + Other>(theirs) & from_side<D - Other>(empty);
    Bit trap_c = from_side<D - Other>(trap);
    Bit one = (case_a ^ case_b ^ case_c) & ~(case_a & case_b & case_c);
    return one & ((case_a & trap_a) | (case_b & trap_b) | (case_c & trap_c));
  };
  list.add_steps(origins.template operator()<D1, D2>(), D1);
  list.add_steps(origins.template operator()<D2, D1>(), D2);
}

}  // namespace

void gen_exchanges(List& list, const Board& pos) {
  Bit men = ~pos.kings;
  if (pos.turn == White)
    exchanges<White>(list, pos.pieces[White] & men, pos.pieces[Black] & men);
  else
    exchanges<Black>(list, pos.pieces[Black] & men, pos.pieces[White] & men);
}
