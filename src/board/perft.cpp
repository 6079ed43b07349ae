#include "board/perft.h"

#include "board/gen.h"

namespace {

// A leaf of a full count is made and unmade only for the work itself, which
// the compiler would fold away now that both are inlined: this tells it that
// the made position is read from memory.
inline void keep_made(const Pos& pos) { asm volatile("" : : "r"(&pos) : "memory"); }

// The last ply of a full count, in a function of its own so that the loop
// keeps the position's fields in registers instead of the recursion's.
[[gnu::noinline]] void make_each(Pos& pos, const List& list) {
  const int n = list.size();
  Undo undo;
  for (int i = 0; i < n; ++i) {
    pos.do_move(list.move(i), undo);
    keep_made(pos);
    pos.undo_move(undo);
  }
}

}  // namespace

std::uint64_t perft(Pos& pos, int depth, bool bulk) {
  if (depth <= 0) return 1;
  if (bulk && depth == 1) return std::uint64_t(count_moves(pos));
  List list;
  gen_moves(list, pos);
  std::uint64_t nodes = 0;
  if (bulk && depth == 2) {
    // The generators read only the Board part, so the positions whose moves
    // are counted are built as light copies instead of being made in place.
    for (int i = 0; i < list.size(); ++i) nodes += std::uint64_t(count_moves(pos.after(list.move(i))));
    return nodes;
  }
  if (depth == 1) {
    make_each(pos, list);
    return std::uint64_t(list.size());
  }
  Undo undo;
  if (depth == 2) {
    // The replies of each move are listed and made here, in one list,
    // without a call per move.
    List replies;
    for (int i = 0; i < list.size(); ++i) {
      pos.do_move(list.move(i), undo);
      gen_moves(replies, pos);
      make_each(pos, replies);
      nodes += std::uint64_t(replies.size());
      pos.undo_move(undo);
    }
    return nodes;
  }
  for (int i = 0; i < list.size(); ++i) {
    pos.do_move(list.move(i), undo);
    nodes += perft(pos, depth - 1, bulk);
    pos.undo_move(undo);
  }
  return nodes;
}
