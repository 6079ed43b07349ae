#include "search/ordering.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

void History::clear() { std::fill(std::begin(values), std::end(values), History_Neutral); }

void History::update(const List& list, Move best_move) {
  good(move_index(best_move));
  for (int i = 0; i < list.size() && list.move(i) != best_move; i++) bad(move_index(list.move(i)));
}

namespace {

// Each ordering key spans Tie_Span scores, one per list position, earlier
// positions higher, so equal keys keep the list order. A list longer than the
// span (none is known) still orders by key: its positions past the span share
// the lowest score of their key's span and never reach into the next one.
constexpr int Tie_Span = 1 << 16;
static_assert(std::int64_t(TT_Move_Key + 1) * Tie_Span - 1 <= std::numeric_limits<int>::max());

}  // namespace

void score_moves(List& list, int tt_move, const History& history) {
  for (int i = 0; i < list.size(); i++) {
    int index = move_index(list.move(i));
    int key = index == tt_move ? TT_Move_Key : history.value(index);
    list.set_score(i, key * Tie_Span + (Tie_Span - 1 - std::min(i, Tie_Span - 1)));
  }
}

bool move_index_to_front(List& list, int tt_move) {
  for (int i = 0; i < list.size(); i++) {
    if (move_index(list.move(i)) == tt_move) {
      list.move_to_front(i);
      return true;
    }
  }
  return false;
}
