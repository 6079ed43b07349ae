#include "board/perft.h"

#include "board/gen.h"

namespace {

// A leaf of a full count is made and unmade only for the work itself, which
// the compiler would fold away now that both are inlined: this tells it that
// the whole made position is read from memory. Naming only the position, not
// all memory, lets the loop keep the tables' addresses and the list's end in
// registers.
inline void keep_made(const Pos& pos) { asm volatile("" : : "m"(pos)); }

// The last ply of a full count. The side to move is a template argument, so
// the make works with a constant; the loop is inlined into the loop of the
// ply before, which saves a call and its setup per position.
template <int Side_To_Move>
[[gnu::always_inline]] inline void make_each(Pos& pos, const List& list) {
  if (pos.turn != Side_To_Move) __builtin_unreachable();
  Undo undo;
  for (const Move m : list) {
    pos.do_move(m, undo);
    keep_made(pos);
    pos.undo_move(undo);
  }
}

// The last two plies: the replies of each move are listed and made here, in
// one list, without a call per move.
template <int Side_To_Move>
[[gnu::noinline]] std::uint64_t make_last_two(Pos& pos, const List& list) {
  if (pos.turn != Side_To_Move) __builtin_unreachable();
  std::uint64_t nodes = 0;
  Undo undo;
  List replies;
  for (const Move m : list) {
    pos.do_move(m, undo);
    gen_moves(replies, pos);
    make_each<Side_To_Move ^ 1>(pos, replies);
    nodes += std::uint64_t(replies.size());
    pos.undo_move(undo);
  }
  return nodes;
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
  const bool white = pos.turn == White;
  if (depth == 1) {
    white ? make_each<White>(pos, list) : make_each<Black>(pos, list);
    return std::uint64_t(list.size());
  }
  if (depth == 2) return white ? make_last_two<White>(pos, list) : make_last_two<Black>(pos, list);
  Undo undo;
  for (int i = 0; i < list.size(); ++i) {
    pos.do_move(list.move(i), undo);
    nodes += perft(pos, depth - 1, bulk);
    pos.undo_move(undo);
  }
  return nodes;
}
