#pragma once
// The recursive search below the root: fail-soft alpha-beta with principal-variation
// search, late-move reductions, a single-reply extension, a reduced-depth cut, the
// transposition table, bitbase scoring and a quiescence search. The functions are
// methods of Search_Local (search/parallel.h), one per search thread.

#include "board/move.h"
#include "eval/score.h"
#include "search/line.h"

// Raised when a search must stop (the global stop); it unwinds to the root loop.
struct Abort {};

// One interior node.
struct Node {
  int alpha;  // lower end of the window the node was called with
  int beta;
  int depth;   // remaining depth in plies
  bool pvs;    // later moves get a null-window search first
  bool pv;     // on a principal variation: reduces less, no reduced-depth cut
  bool prune;  // the reduced-depth cut is allowed here and below
  List list;
  int next;      // index of the next move to search
  int picked;    // the moves before this index are in search order already
  int searched;  // moves searched so far
  Move best_move;
  int best_score;
  Line line;  // best_move followed by the child's line

  // A fresh node with its window and kind; the move list is filled by the caller.
  void start(int alpha_, int beta_, int depth_, bool pv_, bool prune_) {
    alpha = alpha_;
    beta = beta_;
    depth = depth_;
    pvs = pv = pv_;
    prune = prune_;
    next = 0;
    picked = 0;
    searched = 0;
    best_move = Move_None;
    best_score = Score_None;
    line.count = 0;
  }

  // Counts the move just searched and, when its score v is the best so far, makes it
  // the best move with `child` as the rest of its line; true in that case.
  bool record(Move move, int v, const Line& child) {
    searched++;
    if (v <= best_score) return false;
    best_score = v;
    best_move = move;
    line.set(move, child);
    return true;
  }
};
