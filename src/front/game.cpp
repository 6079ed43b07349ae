/*
 * Keeps a list of played moves and a cursor into it, with the position and clocks derived by
 * replay. add_move stores a move and lets redo play it; go_to restarts and redoes, so undo needs
 * no reverse step.
 */
#include "front/game.h"

#include <iostream>

#include "base/exit.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/notation.h"

void Game::init(const std::string& start_fen) { init(start_fen, 0, 0.0, 0.0); }

void Game::init(const std::string& start_fen, int moves, double time, double inc) {
  start_ = start_fen;
  moves_ = moves;
  time_ = time;
  inc_ = inc;
  size_ = 0;
  restart();
}

void Game::restart() {
  ply_ = 0;
  pos_.init_fen(start_);
  clock_[White] = clock_[Black] = time_;
  out_of_time_[White] = out_of_time_[Black] = false;
}

bool Game::add_move(Move mv, double used) {
  if (!is_legal(mv, pos_)) {
    print_position(pos_);
    std::cout << "illegal move: " << move_to_string(mv) << "\n" << std::endl;
    exit_process(1);
  }
  if (is_full()) return false;
  move_[ply_] = {mv, float(used)};
  // Cuts off undone moves: playing at ply 6 of a 10-move record leaves size 7.
  size_ = ply_ + 1;
  redo();
  return true;
}

void Game::redo() {
  const Entry& entry = move_[ply_];
  ply_ += 1;
  // Read before the move is played, so the mover's clock is charged.
  int side = pos_.turn;
  clock_[side] += inc_ - entry.used;
  if (clock_[side] < 0) out_of_time_[side] = true;
  // The period's time is added after the flag test: a clock that ran out on
  // the last move of a period stays flagged.
  if (moves_ != 0 && ply_ % (2 * moves_) == 0) {
    clock_[White] += time_;
    clock_[Black] += time_;
  }
  pos_.play(entry.move);
}

void Game::go_to(int n) {
  restart();
  for (int i = 0; i < n; ++i) redo();
}

int Game::moves_left() const {
  if (moves_ == 0) return 0;
  return moves_ - (ply_ / 2) % moves_;
}

bool Game::is_end(bool use_bitbase) const {
  return pos_.is_over() || (use_bitbase && bb_pos_ok(pos_));
}

int Game::result(bool use_bitbase) const {
  int white_view = pos_.turn == White ? 1 : -1;
  if (!pos_.can_move(pos_.turn)) return -white_view;
  // The draw test comes before the probe, so a game drawn by rule stays 0 whatever the bitbases
  // say.
  if (pos_.is_draw(3) || !use_bitbase || !bb_pos_ok(pos_)) return 0;
  switch (bb_probe(pos_)) {
    case BB_Win: return white_view;
    case BB_Loss: return -white_view;
    default: return 0;
  }
}

void print_position(const Pos& pos) {
  std::string note;
  if (!pos.is_over() && bb_pos_ok(pos)) note = std::string("bitbase ") + bb_value_name(bb_probe(pos));
  pos.print(note);
}
