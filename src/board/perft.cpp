#include "board/perft.h"

#include "board/gen.h"

namespace {

// A leaf of a full count is made and unmade only for the work itself, which
// the compiler would fold away now that both are inlined: this tells it that
// the whole made position is read from memory. Naming only the position, not
// all memory, lets the loop keep what it read elsewhere (the side's key, the
// list's end) in registers.
inline void keep_made(const Pos& pos) { asm volatile("" : : "m"(pos)); }

// The last ply of a full count: each move is made and unmade. The side to
// move is a template argument, so the make works with a constant.
template <int Side_To_Move>
class Make_Each {
 public:
  explicit Make_Each(Pos& pos) : pos_(pos) {
    if (pos.turn != Side_To_Move) __builtin_unreachable();
  }
  void operator()(Move m) {
    pos_.do_move(m, undo_);
    keep_made(pos_);
    pos_.undo_move(undo_);
    ++count_;
  }
  std::uint64_t count() const { return count_; }

 private:
  Pos& pos_;
  Undo undo_;
  std::uint64_t count_ = 0;
};

template <int Side_To_Move>
std::uint64_t make_each(Pos& pos, const List& list) {
  Make_Each<Side_To_Move> make(pos);
  for (const Move m : list) make(m);
  return make.count();
}

// The last two plies, in one loop per side to move. The quiet replies of
// each move are made as the generator hands them over, without being stored;
// the captures, where the side must take, are listed first.
template <int Side_To_Move>
[[gnu::noinline]] std::uint64_t make_last_two(Pos& pos, const List& list) {
  if (pos.turn != Side_To_Move) __builtin_unreachable();
  constexpr int Reply_Side = Side_To_Move ^ 1;
  std::uint64_t nodes = 0;
  Undo undo;
  List captures;
  for (const Move m : list) {
    pos.do_move(m, undo);
    if (gen_captures_if_any(captures, pos)) {
      nodes += make_each<Reply_Side>(pos, captures);
    } else {
      Make_Each<Reply_Side> make(pos);
      for_each_quiet<Reply_Side>(pos, make);
      nodes += make.count();
    }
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
  if (depth == 1) return white ? make_each<White>(pos, list) : make_each<Black>(pos, list);
  if (depth == 2) return white ? make_last_two<White>(pos, list) : make_last_two<Black>(pos, list);
  Undo undo;
  for (int i = 0; i < list.size(); ++i) {
    pos.do_move(list.move(i), undo);
    nodes += perft(pos, depth - 1, bulk);
    pos.undo_move(undo);
  }
  return nodes;
}
