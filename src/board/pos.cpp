/*
 * Fills the hash-key tables, computes keys from scratch, and holds the parts of Board and Pos that
 * are not inlined. init_keys has to run before any position is set up, because compute_key reads
 * Piece_Key and every Pos::init goes through compute_key. From there do_move updates the key step
 * by step, and the result must equal what compute_key gives for the same board: the book looks up
 * positions by either one. play, is_draw and copy_from share the key history and its two counters.
 */
#include "board/pos.h"

#include <cstdio>

#include "board/text.h"

std::uint64_t Keys[201];
std::uint64_t Piece_Key[Bit_Count][4];

void init_keys() {
  for (auto& k : Keys) {
    k = 0;
    // Each draw loses its low 7 bits and is shifted in behind the earlier ones, so the first of
    // the eight ends up highest in the 64-bit key.
    for (int i = 0; i < 8; ++i) k = k << 8 | std::uint64_t(random15() >> 7);
  }
  // Keys[0] is left for the side to move. The last square and piece use 1 + 4 * 49 + 3 = 200, the
  // end of the table; bits off the board get 0.
  for (int p = 0; p < 4; ++p)
    for (int b = 0; b < Bit_Count; ++b) Piece_Key[b][p] = is_square(b) ? Keys[1 + 4 * bit_to_square[b] + p] : 0;
}

std::uint64_t compute_key(const Board& board) {
  std::uint64_t key = board.turn == Black ? Keys[0] : 0;
  for (Bit x = board.pieces[0] | board.pieces[1]; x; x = remove_lowest(x)) {
    int b = std::countr_zero(x);
    key ^= piece_key(b, board.piece_on(b));
  }
  return key;
}

// --- Board -----------------------------------------------------------------

int Board::piece_on(int b) const {
  if (!is_square(b)) return Frame;
  // Yields 0 and 1 for a white man and king, 2 and 3 for black, so code >> 1 is the side and code
  // & 1 the king flag.
  for (int side = 0; side < 2; ++side)
    if (has_bit(pieces[side], b)) return 2 * side + (has_bit(kings, b) ? 1 : 0);
  return Empty;
}

// Answers from whole-board masks without generating moves: each mask holds the squares from which
// a step or jump in some direction is open.
bool Board::can_move(int side) const {
  Bit own = pieces[side], opp = pieces[side ^ 1];
  // Without Board_Mask the bits off the board would count as empty, and pieces at the edge could
  // step out.
  Bit empty = Board_Mask & ~(own | opp);
  // A man step.
  Bit steps = side == White ? from_side<NE>(empty) | from_side<NW>(empty) : from_side<SW>(empty) | from_side<SE>(empty);
  if (own & ~kings & steps) return true;
  // A capture of an adjacent piece, by a man or a king.
  Bit jumps = (from_side<NW>(opp) & from_side<2 * NW>(empty)) | (from_side<NE>(opp) & from_side<2 * NE>(empty)) |
              (from_side<SW>(opp) & from_side<2 * SW>(empty)) | (from_side<SE>(opp) & from_side<2 * SE>(empty));
  if (own & jumps) return true;
  // A king with an empty neighbour; a capture at a distance implies one too.
  Bit king_steps = from_side<NW>(empty) | from_side<NE>(empty) | from_side<SW>(empty) | from_side<SE>(empty);
  return (own & kings & king_steps) != 0;
}

// --- Pos -------------------------------------------------------------------

void Pos::init(int side, Bit white_men, Bit black_men, Bit white_kings, Bit black_kings) {
  turn = side;
  pieces[White] = white_men | white_kings;
  pieces[Black] = black_men | black_kings;
  kings = white_kings | black_kings;
  key = compute_key(*this);
  reversible = 0;
  history_size = 0;
}

void Pos::init(const Board& board) {
  init(board.turn, board.pieces[White] & ~board.kings, board.pieces[Black] & ~board.kings,
       board.pieces[White] & board.kings, board.pieces[Black] & board.kings);
}

void Pos::init_fen(const std::string& text) { init(fen_read(text)); }

void Pos::init_kiv(const std::string& text) { init(kiv_pos_read(text)); }

// init has to come first: it recomputes the key but also zeroes both counters, which are then
// restored along with the used part of the history.
void Pos::copy_from(const Pos& other) {
  init(static_cast<const Board&>(other));
  reversible = other.reversible;
  history_size = other.history_size;
  for (int i = 0; i < history_size; ++i) history[i] = other.history[i];
}

void Pos::play(Move m) {
  Undo undo;
  do_move(m, undo);
  // Keys further back than the reversible stretch can never repeat, and the
  // draw rule never looks past History_Kept plies.
  int keep = reversible < History_Kept ? reversible : History_Kept;
  int first = history_size - keep;
  // With 50 keys stored, one more king move makes 51, so first is 1 and the oldest key drops out.
  // After a capture or a man's move keep is 0 and the history empties.
  for (int i = 0; i < keep; ++i) history[i] = history[first + i];
  history_size = keep;
}

// At 50 reversible plies the game is drawn only if the side to move can still move; otherwise it
// has lost. Below that, the current position counts as the first occurrence, so n = 3 needs two
// equal earlier keys. The same side is to move only every second ply, and no position recurs in
// fewer than four.
bool Pos::is_draw(int n) const {
  if (reversible >= 50) return can_move(turn);
  if (reversible < 4) return false;
  int reach = reversible < history_size ? reversible : history_size;
  int count = 1;
  for (int j = 4; j <= reach; j += 2) {
    if (history[history_size - j] == key && ++count == n) return true;
  }
  return false;
}

void Pos::print(const std::string& note) const {
  static const char* const Cell[5] = {"O   ", "@   ", "*   ", "#   ", "-   "};
  for (int r = 0; r < 10; ++r) {
    if (r % 2 == 0) std::fputs("  ", stdout);
    for (int i = 0; i < 5; ++i) std::fputs(Cell[piece_on(square_to_bit[5 * r + i])], stdout);
    for (int i = 0; i < 5; ++i) std::printf("  %02d", 5 * r + i + 1);
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  std::string status;
  if (!can_move(turn))
    status = turn == White ? "black wins #" : "white wins #";
  else if (is_draw(3))
    status = "draw #";
  else {
    status = turn == White ? "white to play" : "black to play";
    if (!note.empty()) status += ", " + note;
  }
  std::printf("%s\n", status.c_str());
  std::fflush(stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
