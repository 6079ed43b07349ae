#include "search/ordering.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace {

// Shared by all search threads without a lock: a lost update between two threads is
// harmless, so relaxed whole-value accesses are enough.
std::atomic<int> History[History_Max];

}  // namespace

void history_clear() {
  for (auto& value : History) value.store(History_Neutral, std::memory_order_relaxed);
}

void history_good(int index) {
  int value = History[index].load(std::memory_order_relaxed);
  History[index].store(value + ((History_Max - value) >> 6), std::memory_order_relaxed);
}

void history_bad(int index) {
  int value = History[index].load(std::memory_order_relaxed);
  History[index].store(value - (value >> 6), std::memory_order_relaxed);
}

int history_value(int index) { return History[index].load(std::memory_order_relaxed); }

namespace {

// Each ordering key spans Tie_Span scores, one per list position, earlier
// positions higher, so equal keys keep the list order. A list longer than the
// span (none is known) still orders by key: its positions past the span share
// the lowest score of their key's span and never reach into the next one.
constexpr int Tie_Span = 1 << 16;
static_assert(std::int64_t(TT_Move_Key + 1) * Tie_Span - 1 <= std::numeric_limits<int>::max());

}  // namespace

void score_moves(List& list, int tt_move) {
  for (int i = 0; i < list.size(); i++) {
    int index = move_index(list.move(i));
    int key = index == tt_move ? TT_Move_Key : history_value(index);
    list.set_score(i, key * Tie_Span + (Tie_Span - 1 - std::min(i, Tie_Span - 1)));
  }
}

void history_update(const List& list, Move best_move) {
  history_good(move_index(best_move));
  for (int i = 0; i < list.size() && list.move(i) != best_move; i++) {
    history_bad(move_index(list.move(i)));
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
