// Positions: the light Board and the working Pos with its hash key and key
// history; made and unmade in place.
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
  bool has_pieces(int side) const { return pieces[side] != 0; }
  // The set of one piece code: White_Man .. Black_King.
  Bit piece_set(int piece) const { return pieces[piece >> 1] & ((piece & 1) ? kings : ~kings); }
  // The rows all men still have to go to crown: 300 at the start.
  int rows_to_go() const {
    Bit white_men = pieces[White] & ~kings, black_men = pieces[Black] & ~kings;
    return row_sum(white_men) + 9 * popcount(black_men) - row_sum(black_men);
  }
  // The sum of file_offset over the side's men: 0 when they stand symmetrically.
  int file_sum(int side) const {
    Bit men = pieces[side] & ~kings;
    return 2 * col_sum(men) - 9 * popcount(men);
  }
  double phase() const { return (300 - rows_to_go()) / 300.0; }
  // The position after the move; inline, as it makes the light copies of
  // bulk counting.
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

// What undo_move restores: the sets, the side, the key and the counters
// before the move. The two counters are apart on purpose, unlike in Pos: the
// compiler then copies them one by one, and no wide load has to wait for
// narrow stores. The side is kept (in what would be padding) so that undoing
// writes the whole position without reading it.
struct Undo {
  Bit pieces[2];
  Bit kings;
  int reversible;
  std::uint64_t key;
  int history_size;
  int turn;
};

struct Pos : Board {
  std::uint64_t key = 0;
  int reversible = 0;  // consecutive king moves without capture
  int history_size = 0;
  std::uint64_t history[History_Capacity];  // earlier keys, oldest first

  void init(int turn, Bit white_men, Bit black_men, Bit white_kings, Bit black_kings);
  void init(const Board& board);
  void init_fen(const std::string& text);
  void init_kiv(const std::string& text);
  void copy_from(const Pos& other);

  // Everything that the move changes is restored from `undo`.
  void do_move(Move m, Undo& undo);
  // The key of the position after the move.
  std::uint64_t key_after(Move m) const;
  void undo_move(const Undo& undo);
  void play(Move m);

  bool is_draw(int n) const;
  bool is_over() const { return !can_move(turn) || is_draw(3); }
  // Prints the diagram and the status line: the result of a finished game,
  // else the side to move, followed by ", " and `note` when it is not empty.
  void print(const std::string& note = "") const;
};

extern std::uint64_t Keys[201];

void init_keys();
std::uint64_t compute_key(const Board& board);
// Keys[1 + 4 * square + piece], indexed by bit and piece for the hot paths:
// the four keys of a square lie together in 32 bytes, and the index is
// one scaled add.
extern std::uint64_t Piece_Key[Bit_Count][4];
inline std::uint64_t piece_key(int b, int piece) { return Piece_Key[b][piece]; }

// The table indices are computed in 64 bits: from ints, each would cost a
// sign extension.
inline std::uint64_t Pos::key_after(Move m) const {
  const std::uint64_t from = m >> 6 & 63, to = m & 63, side = std::uint64_t(turn);
  const std::uint64_t mover = 2 * side + (kings >> from & 1);
  const std::uint64_t placed = mover | (Promotion_Mask[side] >> to & 1);
  std::uint64_t k = key ^ Piece_Key[from][mover] ^ Piece_Key[to][placed] ^ Keys[0];
  for (Bit x = move_captured(m); x; x = remove_lowest(x)) {
    const std::uint64_t b = std::uint64_t(std::countr_zero(x));
    k ^= Piece_Key[b][2 * (side ^ 1) + (kings >> b & 1)];
  }
  return k;
}

// The piece sets and the side to move after move m from the given sets, all
// passed by value, so that a caller that has them in registers reads nothing
// back. Branch-free: a king carries its bit along; a man reaching the far row
// is crowned (a king ending there is already in the set); the captured pieces
// are all the opponent's, so both sets change by an XOR, picked by the side
// without indexing memory by it.
inline void move_sets(Board& b, Bit white, Bit black, Bit kings, int side, Move m) {
  Bit from_bit = bit(move_from(m)), to_bit = bit(move_to(m));
  Bit captured = move_captured(m);
  Bit move_bits = from_bit ^ to_bit;  // empty when a capture ends where it started
  bool is_king = (kings & from_bit) != 0;
  kings ^= move_bits & (is_king ? ~Bit(0) : Bit(0));
  kings |= to_bit & Promotion_Mask[side];
  b.pieces[White] = white ^ (side == White ? move_bits : captured);
  b.pieces[Black] = black ^ (side == White ? captured : move_bits);
  b.kings = kings & ~captured;
  b.turn = side ^ 1;
}

inline Board Board::after(Move m) const {
  Board b;
  move_sets(b, pieces[White], pieces[Black], kings, turn, m);
  return b;
}

// Making and unmaking run at every node of a search and every leaf of perft,
// so they live here to be inlined.

inline void Pos::do_move(Move m, Undo& undo) {
  Bit captured = move_captured(m);
  int side = turn;
  Bit white = pieces[White], black = pieces[Black], all_kings = kings;

  undo.pieces[White] = white;
  undo.pieces[Black] = black;
  undo.kings = all_kings;
  undo.key = key;
  undo.reversible = reversible;
  undo.history_size = history_size;
  undo.turn = side;

  // Past the capacity (only a tree deeper than any search reaches) keys are
  // no longer stored; a stored key still names a real earlier position.
  if (history_size < History_Capacity) history[history_size++] = key;

  key = key_after(m);
  reversible = (all_kings & bit(move_from(m))) != 0 && !captured ? reversible + 1 : 0;
  move_sets(*this, white, black, all_kings, side, m);
}

inline void Pos::undo_move(const Undo& undo) {
  turn = undo.turn;
  pieces[0] = undo.pieces[0];
  pieces[1] = undo.pieces[1];
  kings = undo.kings;
  key = undo.key;
  reversible = undo.reversible;
  history_size = undo.history_size;
}
