// Positions: the light Board and the working Pos with its piece sets, hash
// key, incremental sums and key history; made and unmade in place.
#pragma once

#include <cstdint>
#include <string>

#include "board/geometry.h"
#include "board/move.h"

struct Board {
  Bit pieces[2] = {0, 0};  // all pieces of White and of Black
  Bit kings = 0;           // kings of both colours
  int turn = White;

  bool can_move(int side) const;
  int piece_on(int b) const;
  int piece_count() const { return popcount(pieces[0]) + popcount(pieces[1]); }
  bool has_kings() const { return kings != 0; }
  Board after(Move m) const;
  bool operator==(const Board&) const = default;
};

// The 25-move rule is reached at 50 reversible plies, so a game never needs
// more earlier keys than that (see play); the rest of the history is room for
// the plies of a search, which goes at most Search_Room plies deep.
inline constexpr int History_Capacity = 256;
inline constexpr int History_Kept = 50;
inline constexpr int Search_Room = 100;
static_assert(History_Kept + Search_Room <= History_Capacity);

// What undo_move restores: the sets, the key and the counters before the move.
// The counters are laid out in a different order than in Pos on purpose: the
// compiler then copies them one by one, and no wide load has to wait for
// narrow stores.
struct Undo {
  Bit pieces[2];
  Bit kings;
  std::uint64_t key;
  int rows_to_go;
  int reversible;
  int white_file_sum;
  int history_size;
  int black_file_sum;
};

struct Pos : Board {
  Bit by_piece[4] = {0, 0, 0, 0};  // White men, White kings, Black men, Black kings
  std::uint64_t key = 0;
  int rows_to_go = 0;       // sum of Rows_To_Go over all men
  int file_sum[2] = {0, 0};  // per colour, sum of File_Offset over its men
  int reversible = 0;        // consecutive king moves without capture
  int history_size = 0;
  std::uint64_t history[History_Capacity];  // earlier keys, oldest first

  void init(int turn, Bit white_men, Bit black_men, Bit white_kings, Bit black_kings);
  void init(const Board& board);
  void init_fen(const std::string& text);
  void init_kiv(const std::string& text);
  void copy_from(const Pos& other);

  // The move changes only the sets, the key and the counters, all restored
  // from `undo`; the piece on a square is read from the sets.
  void do_move(Move m, Undo& undo);
  void undo_move(const Undo& undo);
  void play(Move m);

  bool is_draw(int n) const;
  bool is_over() const { return !can_move(turn) || is_draw(3); }
  bool has_pieces(int side) const { return (by_piece[2 * side] | by_piece[2 * side + 1]) != 0; }
  double phase() const { return (300 - rows_to_go) / 300.0; }
  void print() const;

 private:
  void set_sets(Bit white, Bit black, Bit all_kings);
};

extern std::uint64_t Keys[201];

void init_keys();
std::uint64_t compute_key(const Board& board);
// Keys[1 + 4 * square + piece], indexed by piece and bit for the hot paths.
extern std::uint64_t Piece_Key[4][Bit_Count];
inline std::uint64_t piece_key(int b, int piece) { return Piece_Key[piece][b]; }
