#pragma once
// The search entry point: forced and book moves, time limits, iterative deepening
// over the root moves, the console and clock checks, pondering and the search lines.
// The request is read from search_input; the result is left in search_output.

#include <atomic>

#include "board/move.h"
#include "board/pos.h"
#include "search/line.h"

// Searches pos (not changed) and returns when the search is over.
void search(const Pos& pos);
// The score of a search of pos to a fixed depth, without book or output; a
// forced move is searched too, for its score.
Score fixed_depth_score(const Pos& pos, int depth);

// A move for pos found without searching (the only move, a book move or the table's
// move), or Move_None.
Move quick_move(const Pos& pos);

// The root moves: all legal moves, or, in bitbase range, those that keep the root's value.
void root_moves(const Pos& pos, List& list);

// Sets search_output.soft_time and hard_time for a clock with `moves` moves to go,
// `time` seconds left and `inc` seconds added per move.
void time_alloc(int moves, double time, double inc, const Pos& pos);

// The console and clock check made every 4096 nodes of each search thread.
void poll();

// Records a new best move at the root and reports it.
void update_root(Move move, int score, int depth, const Line& line);

// Prints the current result as selected by search_input.output.
void print_info();

// State of the running search.
extern Pos root_pos;
extern List root_list;
extern std::atomic<bool> pondering;
extern std::atomic<bool> time_up;
extern std::atomic<bool> best_changed;
extern std::atomic<bool> first_move;
