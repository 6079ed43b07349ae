/*
 * Holds the less frequent operations of the move list: copying, growth onto the heap, ordering,
 * lookup and random choice. Moves and scores are parallel arrays, so whatever reorders one
 * reorders the other in step. Storage starts inline and grow swaps both arrays for heap ones.
 */
#include "board/move.h"

#include <algorithm>
#include <cmath>

List& List::operator=(const List& other) {
  if (this == &other) return *this;
  if (other.count > capacity) grow(other.count);
  max_captured = other.max_captured;
  count = other.count;
  std::copy(other.moves, other.moves + count, moves);
  std::copy(other.scores, other.scores + count, scores);
  return *this;
}

void List::grow(int needed) {
  int new_capacity = std::max(needed, 2 * capacity);
  Move* new_moves = new Move[std::size_t(new_capacity)];
  int* new_scores = new int[std::size_t(new_capacity) + 1];
  std::copy(moves, moves + count, new_moves);
  std::copy(scores, scores + count, new_scores);
  // Only heap arrays may be deleted; the inline ones are part of the list object itself.
  if (moves != inline_moves) release();
  moves = new_moves;
  scores = new_scores;
  capacity = new_capacity;
}

void List::release() {
  delete[] moves;
  delete[] scores;
}

void List::move_to_front(int i) {
  Move m = moves[i];
  int s = scores[i];
  for (int j = i; j > 0; --j) {
    moves[j] = moves[j - 1];
    scores[j] = scores[j - 1];
  }
  moves[0] = m;
  scores[0] = s;
}

// Insertion sort from the back, highest score first; the strict comparison keeps equal scores in
// their old order. Scores 10, 30, 20 become 30, 20, 10. A score below the sentinel would carry
// past the end.
void List::sort() {
  scores[count] = Empty_List_Score;  // sentinel: stops every carry at the end
  for (int i = count - 2; i >= 0; --i) {
    Move m = moves[i];
    int s = scores[i];
    int j = i;
    for (; scores[j + 1] > s; ++j) {
      moves[j] = moves[j + 1];
      scores[j] = scores[j + 1];
    }
    moves[j] = m;
    scores[j] = s;
  }
}

// Origin first, then destination, then captured set.
static std::uint64_t move_order_key(Move m) { return Move(move_index(m)) << 52 | m >> 12; }

// Puts the largest key first, so the order depends on the moves alone and not on their scores.
void List::sort_by_move() {
  for (int i = count - 2; i >= 0; --i) {
    Move m = moves[i];
    int s = scores[i];
    std::uint64_t k = move_order_key(m);
    int j = i;
    for (; j + 1 < count && move_order_key(moves[j + 1]) > k; ++j) {
      moves[j] = moves[j + 1];
      scores[j] = scores[j + 1];
    }
    moves[j] = m;
    scores[j] = s;
  }
}

int List::find(Move m) const {
  for (int i = 0; i < count; ++i)
    if (moves[i] == m) return i;
  return -1;
}

int List::max_score() const {
  if (count == 0) return Empty_List_Score;
  int best = scores[0];
  for (int i = 1; i < count; ++i)
    if (scores[i] > best) best = scores[i];
  return best;
}

// With no matching move the result keeps all bits set.
Bit List::captured_common(int from, int to) const {
  Bit common = ~Bit{0};
  for (int i = 0; i < count; ++i)
    if (move_from(moves[i]) == from && move_to(moves[i]) == to) common &= move_captured(moves[i]);
  return common;
}

// One pass without storing weights: move i replaces the choice with chance of about w / total.
// With x = 1, scores 0 and -100 weigh 1 and 0.37, so the second wins about 27% of the time.
Move List::pick_weighted(double x) const {
  if (count == 0) return Move_None;
  int best = max_score();
  double total = 0;
  Move choice = Move_None;
  for (int i = 0; i < count; ++i) {
    double w = std::exp((scores[i] - best) / 100.0 * x);
    total += w;
    int r = random15();
    if (w / total > r / 32768.0) choice = moves[i];
  }
  return choice;
}
