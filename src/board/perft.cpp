#include "board/perft.h"

#include "board/gen.h"

std::uint64_t perft(Pos& pos, int depth, bool bulk) {
  if (depth <= 0) return 1;
  List list;
  gen_moves(list, pos);
  if (bulk && depth == 1) return std::uint64_t(list.size());
  std::uint64_t nodes = 0;
  if (bulk && depth == 2) {
    // The generators read only the Board part, so the positions whose moves
    // are counted are built as light copies instead of being made in place.
    List replies;
    for (int i = 0; i < list.size(); ++i) {
      gen_moves(replies, pos.after(list.move(i)));
      nodes += std::uint64_t(replies.size());
    }
    return nodes;
  }
  for (int i = 0; i < list.size(); ++i) {
    Undo undo;
    pos.do_move(list.move(i), undo);
    nodes += perft(pos, depth - 1, bulk);
    pos.undo_move(list.move(i), undo);
  }
  return nodes;
}
