#pragma once
// Move ordering inside the tree: the history table and the sort of a node's moves.

#include "board/move.h"

// History values are fixed-point estimates in 0 .. 4096 of how often a move was best
// where it was tried; 2048 is neutral.
constexpr int History_Neutral = 2048;
constexpr int History_Max = 4096;
// Score given to the transposition-table move so that it sorts first.
constexpr int TT_Move_Key = 32767;

// One table per search thread: the threads learn from their own subtrees and
// never write to a line that another thread reads.
class History {
 public:
  History() { clear(); }
  void clear();
  void good(int index) { values[index] += (History_Max - values[index]) >> 6; }
  void bad(int index) { values[index] -= values[index] >> 6; }
  int value(int index) const { return values[index]; }
  // Rewards the best move of a node and punishes every move tried before it.
  void update(const List& list, Move best_move);

 private:
  int values[History_Max];
};

// Writes the ordering keys into the list's scores: the table move first, then
// the history values, then the list order; no two keys are equal. The search
// then takes its moves with List::pick_best.
void score_moves(List& list, int tt_move, const History& history);

// Puts the first move whose index equals tt_move at the front; returns whether one matched.
bool move_index_to_front(List& list, int tt_move);
