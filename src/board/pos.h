// Positions: the light Board and the working Pos with its per-square arrays,
// hash key, incremental sums and key history; made and unmade in place.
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

// What undo_move needs besides the move: the sets and the counters before it,
// and the key and sums so that they need not be recomputed. The counters are
// laid out in a different order than in Pos on purpose: the compiler then
// copies them one by one, and no wide load has to wait for narrow stores.
struct Undo {
  Bit pieces[2];
  Bit kings;
  std::uint64_t key;
  int rows_to_go;
  int reversible;
  int white_file_sum;
  int history_size;
  int black_file_sum;
  bool promoted;
};

struct Pos : Board {
  Bit by_piece[4];         // White men, White kings, Black men, Black kings
  int piece_at[Bit_Count];  // Piece code per bit, Frame off the board
  int digit_at[Bit_Count];  // Piece_Digit per bit, 0 for kings, empty and frame
  std::uint64_t key;
  int rows_to_go;  // sum of Rows_To_Go over all men
  int file_sum[2];  // per colour, sum of File_Offset over its men
  int reversible;   // consecutive king moves without capture
  int history_size;
  std::uint64_t history[History_Capacity];  // earlier keys, oldest first

  Pos();
  void init(int turn, Bit white_men, Bit black_men, Bit white_kings, Bit black_kings);
  void init(const Board& board);
  void init_fen(const std::string& text);
  void init_kiv(const std::string& text);
  void copy_from(const Pos& other);

  void do_move(Move m, Undo& undo);
  void undo_move(Move m, const Undo& undo);
  void play(Move m);

  bool is_draw(int n) const;
  bool is_over() const { return !can_move(turn) || is_draw(3); }
  bool has_pieces(int side) const { return (by_piece[2 * side] | by_piece[2 * side + 1]) != 0; }
  double phase() const { return (300 - rows_to_go) / 300.0; }
  // Prints the diagram and the status line: the result of a finished game,
  // else the side to move, followed by ", " and `note` when it is not empty.
  void print(const std::string& note = "") const;

 private:
  void set_sets(Bit white, Bit black, Bit all_kings);
};

extern std::uint64_t Keys[201];

void init_keys();
std::uint64_t compute_key(const Board& board);
// Keys[1 + 4 * square + piece], indexed by piece and bit for the hot paths.
extern std::uint64_t Piece_Key[4][Bit_Count];
inline std::uint64_t piece_key(int b, int piece) { return Piece_Key[piece][b]; }
