// Terminal mode: a person plays the engine, watches it play itself, or
// enters moves for both sides, one command or move per line.
#pragma once

#include <string>

#include "board/move.h"
#include "front/game.h"

class Terminal {
 public:
  // The loop; ends the process with exit code 0 on "q" or at end of input.
  [[noreturn]] void run();

 private:
  // Prompts, reads one line and acts on it; the move to play, or Move_None.
  Move read_command();
  void new_game(const std::string& fen);
  // Moves the cursor to ply n (undo and redo); out-of-range n is ignored.
  void set_ply(int n);
  // After a new game or a cursor move the person has the move; the engine
  // keeps the side it played among the waiting side.
  void hand_over(bool engine_had_waiting_side);

  bool computer_[2] = {false, true};  // the engine plays this side
  Game game_;
  int depth_ = 99;
  double time_ = 10.0;  // seconds per move
};
