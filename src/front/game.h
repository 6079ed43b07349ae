// The game record: start position, time control, the moves played with the
// time each took, and a cursor for undo and redo. The position, both clocks
// and both out-of-time flags always match the cursor.
#pragma once

#include <string>

#include "board/move.h"
#include "board/pos.h"

class Game {
 public:
  // Moves the record can hold; a full record refuses further moves.
  static constexpr int Capacity = 1024;

  // A new game without a time control.
  void init(const std::string& start_fen);
  // A new game with `moves` moves per period (0: no periods), `time` seconds
  // on each clock per period and `inc` seconds added per move.
  void init(const std::string& start_fen, int moves, double time, double inc);
  // Back to the start position; the stored moves stay for redo. Throws
  // Bad_Input on a malformed start FEN.
  void restart();

  // Plays a legal move at the cursor and drops the redo list. An illegal
  // move prints the board and "illegal move: <move>" and ends the process
  // with exit code 1. Returns false, and changes nothing, when the record
  // is full.
  bool add_move(Move mv, double used);
  // Plays the stored move at the cursor; requires ply() < size().
  void redo();
  // Replays the first n stored moves from the start; requires 0 <= n <= size().
  void go_to(int n);

  const Pos& pos() const { return pos_; }
  int ply() const { return ply_; }
  int size() const { return size_; }
  bool is_full() const { return ply_ >= Capacity; }
  double time(int side) const { return clock_[side]; }
  bool out_of_time(int side) const { return out_of_time_[side]; }
  double inc() const { return inc_; }
  // Moves left until the next time control, the same for both sides; 0
  // without periods.
  int moves_left() const;

  // The game is over: no legal move, the 25-move rule or a third
  // repetition, or (with use_bitbase) a position the bitbases decide.
  bool is_end(bool use_bitbase) const;
  // From White's view: +1 White has won, -1 Black has won, 0 draw or open.
  int result(bool use_bitbase) const;

 private:
  struct Entry {
    Move move;
    float used;  // seconds
  };

  std::string start_;
  int moves_ = 0;
  double time_ = 0;
  double inc_ = 0;
  int size_ = 0;
  Entry move_[Capacity] = {};
  int ply_ = 0;
  Pos pos_;
  double clock_[2] = {0, 0};
  bool out_of_time_[2] = {false, false};
};

// Prints the position as Pos::print does, with the bitbase verdict on the
// status line while the game goes on and the bitbases may probe it.
void print_position(const Pos& pos);
