#include "brute_force.h"

#include "board/gen.h"

namespace {

constexpr int Lost_Child = -1;  // a child in which the side to move has no piece left

int piece_on(const Board& pos, int b) {
  int colour = has_bit(pos.pieces[Black], b) ? 1 : 0;
  return 2 * colour + (has_bit(pos.kings, b) ? 1 : 0);
}

}  // namespace

std::uint32_t Brute_Force::key(const Board& pos) {
  std::uint32_t k = 0;
  for (Bit all = pos.pieces[White] | pos.pieces[Black]; all; all = remove_lowest(all)) {
    int b = std::countr_zero(all);
    k = k << 8 | std::uint32_t(b << 2 | piece_on(pos, b));
  }
  return k << 1 | std::uint32_t(pos.turn);
}

Brute_Force::Brute_Force() {
  // Every placement of 2 or 3 pieces with both colours present and no man on
  // the row where it would have been crowned.
  auto allowed = [](int piece, int b) {
    if (piece == White_Man) return bit_row[b] != Promotion_Row[White];
    if (piece == Black_Man) return bit_row[b] != Promotion_Row[Black];
    return true;
  };
  // A third square of 50 stands for no third piece.
  for (int a = 0; a < 50; ++a)
    for (int b = a + 1; b < 50; ++b)
      for (int c = b + 1; c <= 50; ++c) {
        int count = c == 50 ? 2 : 3;
        const int sq[3] = {a, b, c};
        for (int kinds = 0; kinds < (1 << (2 * count)); ++kinds) {
          Board pos;
          bool ok = true;
          for (int i = 0; i < count && ok; ++i) {
            int piece = kinds >> (2 * i) & 3, bit_index = square_to_bit[sq[i]];
            ok = allowed(piece, bit_index);
            pos.pieces[piece >> 1] |= bit(bit_index);
            if (piece & 1) pos.kings |= bit(bit_index);
          }
          if (!ok || !pos.pieces[White] || !pos.pieces[Black]) continue;
          for (int turn : {White, Black}) {
            pos.turn = turn;
            ids_.emplace(key(pos), int(positions_.size()));
            positions_.push_back(pos);
          }
        }
      }

  // The game graph: children of every position by its legal moves.
  std::vector<int> first(positions_.size() + 1), children;
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    first[i] = int(children.size());
    List list;
    gen_moves(list, positions_[i]);
    for (int m = 0; m < list.size(); ++m) {
      Board child = positions_[i].after(list.move(m));
      children.push_back(child.pieces[child.turn] ? ids_.at(key(child)) : Lost_Child);
    }
  }
  first[positions_.size()] = int(children.size());

  // A position is won if some move leads to a lost one, lost if every move
  // (possibly none) leads to a won one; what never settles is a draw.
  constexpr std::int8_t Open = -1;
  values_.assign(positions_.size(), Open);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
      if (values_[i] != Open) continue;
      bool all_won = true, wins = false;
      for (int c = first[i]; c < first[i + 1]; ++c) {
        int v = children[c] == Lost_Child ? int(BB_Loss) : values_[children[c]];
        if (v == BB_Loss) wins = true;
        if (v != BB_Win) all_won = false;
      }
      if (wins || all_won) {
        values_[i] = wins ? BB_Win : BB_Loss;
        changed = true;
      }
    }
  }
  for (std::int8_t& v : values_)
    if (v == Open) v = BB_Draw;
}
