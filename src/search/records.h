// The two records through which a front end drives a search: it fills
// `search_input` before calling the search, and reads `search_output` after.
#pragma once

#include <cstdint>

#include "board/move.h"
#include "board/pos.h"
#include "eval/score.h"
#include "search/line.h"
#include "search/stopwatch.h"

// Iterative deepening goes no deeper than this.
inline constexpr int Max_Depth = 79;

// What a search prints while it runs.
enum Search_Print : int { Print_None = 0, Print_Terminal = 1, Print_Kiv = 2 };

struct Search_Input {
  bool move = true;      // a single legal move is played without searching
  bool book = true;      // the opening book may be consulted (with the book setting)
  int depth = Max_Depth; // depth limit in plies; deeper limits act as Max_Depth
  bool input = false;    // watch the console mailbox during the search
  int output = Print_None;
  int bb_size = 0;       // largest piece count probed in the bitbases
  bool level = false;    // false: fixed time per move; true: a clock
  int moves = 0;         // moves to the next time control; 0 = rest of the game
  double time = 1000000.0;  // seconds: per move, or left on the clock
  double inc = 0.0;      // seconds added per move
  bool ponder = false;   // the search runs on the opponent's time
  // Asked at every poll when set: true once the one who asked for the search
  // has gone (a closed connection), which stops it.
  bool (*requester_gone)() = nullptr;

  // The search ends by itself: on a clock, a fixed time per move or a depth
  // limit, rather than at the defaults that last until a line stops it.
  bool limited() const;

  // Re-reads the settings, then sets every field of the one record,
  // search_input, to its default.
  static void init();
};

struct Search_Output {
  double soft_time = 0.0;  // seconds
  double hard_time = 0.0;
  Move move = Move_None;    // best move found
  Move answer = Move_None;  // expected reply: the second move of pv, if any
  Score score = 0;
  int depth = 0;            // of the iteration that found move; 0 for forced and book moves
  Line pv;
  Stopwatch timer;          // since the search began
  int iteration = 0;        // depth in progress
  std::int64_t node_count = 0;
  std::int64_t leaf_count = 0;  // leaves in the current iteration
  std::int64_t ply_sum = 0;     // sum of the plies of those leaves
  Pos root;                 // copy of the root position, to print pv

  // The start of a search: no result, counters 0, the timer reset and running.
  void reset(const Pos& root_pos);

  // Average ply of the leaves in the current iteration; 0 when none.
  double average_depth() const {
    return leaf_count == 0 ? 0.0 : static_cast<double>(ply_sum) / static_cast<double>(leaf_count);
  }
  double elapsed() const { return timer.time(); }
};

extern Search_Input search_input;
extern Search_Output search_output;
