// Move generation under the majority-capture rule, plus the partial
// generators of the quiescence search.
#pragma once

#include "board/move.h"
#include "board/pos.h"

// Exactly the legal moves: the largest captures, else the quiet moves.
void gen_moves(List& list, const Board& pos);
// The number of moves gen_moves lists, without listing the quiet ones.
int count_moves(const Board& pos);
void gen_captures(List& list, const Board& pos);
// The captures, when the side to move has any (it must then take one): true.
// Else false, and the list holds nothing of use; whole-set shifts rule out
// most such positions without the capture search.
bool gen_captures_if_any(List& list, const Board& pos);
void gen_quiets(List& list, const Board& pos);

// The two forward steps of a man of the side.
template <int Side_To_Move>
struct Forward {
  static constexpr int Left = Side_To_Move == White ? NE : SW;
  static constexpr int Right = Side_To_Move == White ? NW : SE;
};

// The steps of the given men of the side, to the left, then to the right,
// lowest first, handed to visit one by one.
template <int Side_To_Move, class Visit>
inline void for_each_man_step(Bit men, Bit empty, Visit&& visit) {
  using F = Forward<Side_To_Move>;
  for (Bit f = men & from_side<F::Left>(empty); f; f = remove_lowest(f)) {
    const int from = std::countr_zero(f);
    visit(make_move(from, from + F::Left));
  }
  for (Bit f = men & from_side<F::Right>(empty); f; f = remove_lowest(f)) {
    const int from = std::countr_zero(f);
    visit(make_move(from, from + F::Right));
  }
}

// The quiet moves of the side to move, handed to visit one by one in the
// order gen_quiets (built on this) lists them: the man steps, then each king's
// moves, lowest first. A caller that makes each move at once need not store
// them.
template <int Side_To_Move, class Visit>
inline void for_each_quiet(const Board& pos, Visit&& visit) {
  const Bit own = pos.pieces[Side_To_Move];
  const Bit empty = Board_Mask & ~(own | pos.pieces[Side_To_Move ^ 1]);
  for_each_man_step<Side_To_Move>(own & ~pos.kings, empty, visit);
  for (Bit k = own & pos.kings; k; k = remove_lowest(k)) {
    const int from = std::countr_zero(k);
    for (Bit t = king_reach(from, ~empty) & empty; t; t = remove_lowest(t)) visit(make_move(from, std::countr_zero(t)));
  }
}

// Man steps that crown.
void gen_promotions(List& list, const Board& pos);
// Building blocks, usable on any subset of the side to move's pieces.
void gen_man_quiets(List& list, const Board& pos, Bit men);
void gen_man_captures(List& list, const Board& pos, Bit men);
void gen_king_captures(List& list, const Board& pos, int king);
// Appends the man moves that offer an exchange; does not clear the list.
void gen_exchanges(List& list, const Board& pos);
