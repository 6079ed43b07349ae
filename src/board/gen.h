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
void gen_quiets(List& list, const Board& pos);
// Man steps that crown.
void gen_promotions(List& list, const Board& pos);
// Building blocks, usable on any subset of the side to move's pieces.
void gen_man_quiets(List& list, const Board& pos, Bit men);
void gen_man_captures(List& list, const Board& pos, Bit men);
void gen_king_captures(List& list, const Board& pos, int king);
// Appends the man moves that offer an exchange; does not clear the list.
void gen_exchanges(List& list, const Board& pos);
