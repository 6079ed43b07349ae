/*
 * Sets up the tables before the first input and tests the properties that a board must have.
 * check_board looks at the piece sets first, then at the two text round trips, and last hands the
 * board to check_moves, which makes and unmakes each legal move. A failed check ends the process,
 * so later tests can rely on the earlier ones.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "front/engine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  build_tables();
  return 0;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

std::string as_text(const std::uint8_t* data, std::size_t size) {
  // The explicit size keeps zero bytes inside the text, where a plain C string would end.
  return std::string(reinterpret_cast<const char*>(data), size);
}

static void check_moves(const Board& board) {
  Pos pos;
  pos.init(board);
  check(pos.key == compute_key(board), "key of a new position");
  List list;
  gen_moves(list, pos);
  for (int i = 0; i < list.size(); ++i) {
    const Move m = list.move(i);
    // Comparing with the earlier moves only covers each pair once: 4 moves take 6 comparisons.
    for (int j = 0; j < i; ++j) check(list.move(j) != m, "legal moves are distinct");
    check(parse_move(move_to_string(m)) == m, "full notation reads back");
    check(parse_move_in(move_to_short(m, pos), pos) == m, "short notation reads back");
    check(is_legal(m, pos), "generated move is legal");

    const Board before = pos;
    // Saved apart from the board, so that undo_move is tested on the key as well.
    const std::uint64_t key = pos.key;
    Undo undo;
    pos.do_move(m, undo);
    const Board after = pos;
    check(after == board.after(m), "do_move agrees with Board::after");
    check(pos.key == compute_key(after), "key after a move");
    check((after.pieces[White] & after.pieces[Black]) == 0, "colours disjoint after a move");
    pos.undo_move(undo);
    check(Board(pos) == before && pos.key == key, "undo_move restores the position");
  }
}

void check_board(const Board& board) {
  const Bit all = board.pieces[White] | board.pieces[Black];
  check((board.pieces[White] & board.pieces[Black]) == 0, "colours disjoint");
  check((board.kings & ~all) == 0, "kings are pieces");
  check((all & ~Board_Mask) == 0, "pieces on the board");
  check(board.turn == White || board.turn == Black, "side to move");
  for (int side = White; side <= Black; ++side) {
    // Kings are left out because they may stand on the crowning row.
    const Bit men = board.pieces[side] & ~board.kings;
    for (Bit b = men; b != 0; b = remove_lowest(b))
      check(!is_promotion(side, lowest_bit(b)), "no man on its crowning row");
  }
  check(fen_read(fen_write(board)) == board, "FEN reads back");
  check(dxp_board_read(dxp_board_write(board)) == board, "DXP board string reads back");
  check_moves(board);
}
