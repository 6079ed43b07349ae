// The features of the linear evaluation: where each one sits in a weight
// half, how a position is turned into (index, value) pairs, and how the two
// half sums become one value. `eval` and any weight trainer both go through
// `for_each_feature`, so they always see the same features.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <immintrin.h>

#include "board/pos.h"

// Layout of one half of the weight table (the opening half, then the ending
// half with the same layout).
inline constexpr int Men_Index = 0;            // white men - black men
inline constexpr int First_King_Index = 1;     // [white has a king] - [black has a king]
inline constexpr int Further_Kings_Index = 2;  // kings beyond the first, white - black
inline constexpr int King_Square_Index = 3;    // 50 entries, king square seen from its owner
inline constexpr int Safe_Reach_Index = 53;
inline constexpr int Unsafe_Reach_Index = 54;
inline constexpr int Balance_Index = 55;
inline constexpr int Pattern_Index = 56;  // the ten pattern windows follow
inline constexpr int Half_Size = 91910;
inline constexpr int Weight_Count = 2 * Half_Size;

// The phase scale: rows still to go in the start position.
inline constexpr int Phase_Full = 300;

struct Window {
  int size;          // 8 or 9 squares
  int first;         // first weight index of the window
  int squares[9];    // text squares, most significant digit first
};

inline constexpr Window Windows[10] = {
    {8, 56, {1, 2, 6, 7, 11, 12, 16, 17}},
    {8, 6617, {2, 3, 7, 8, 12, 13, 17, 18}},
    {8, 13178, {3, 4, 8, 9, 13, 14, 18, 19}},
    {8, 19739, {4, 5, 9, 10, 14, 15, 19, 20}},
    {8, 26300, {11, 12, 16, 17, 21, 22, 26, 27}},
    {8, 32861, {12, 13, 17, 18, 22, 23, 27, 28}},
    {8, 39422, {13, 14, 18, 19, 23, 24, 28, 29}},
    {8, 45983, {14, 15, 19, 20, 24, 25, 29, 30}},
    {9, 52544, {1, 6, 7, 11, 16, 17, 21, 26, 27}},
    {9, 72227, {4, 5, 10, 14, 15, 20, 24, 25, 30}},
};

constexpr int power_of_3(int n) { return n == 0 ? 1 : 3 * power_of_3(n - 1); }
// The index of a window whose squares are all empty.
constexpr int window_centre(const Window& w) { return w.first + (power_of_3(w.size) - 1) / 2; }

static_assert(Windows[9].first + power_of_3(9) == Half_Size);
static_assert(window_centre(Windows[0]) == 3336 && window_centre(Windows[9]) == 82068);

namespace eval_detail {

// Window squares as sets: as listed for White, turned through 180 degrees
// (square s becomes 51 - s) for Black. The listed squares ascend, so the
// first (most significant) square is the lowest bit of White's set and the
// highest bit of Black's.
struct Window_Sets {
  Bit white[10];
  Bit black[10];
};
constexpr Window_Sets make_window_sets() {
  Window_Sets t{};
  for (int w = 0; w < 10; ++w)
    for (int k = 0; k < Windows[w].size; ++k) {
      t.white[w] |= bit(square_to_bit[Windows[w].squares[k] - 1]);
      t.black[w] |= bit(square_to_bit[50 - Windows[w].squares[k]]);
    }
  return t;
}
inline constexpr Window_Sets Window_Squares = make_window_sets();

// Base-3 values of a set of window squares gathered into the low bits (bit j
// the j-th lowest square): Rising weighs bit j by 3^j, Falling<n> by 3^(n-1-j).
// In 64 bits, as the evaluation adds them to table indices.
struct Ternary_Tables {
  std::int64_t rising[512];
  std::int64_t falling8[256];
  std::int64_t falling9[512];
};
constexpr Ternary_Tables make_ternary_tables() {
  Ternary_Tables t{};
  for (int x = 0; x < 512; ++x)
    for (int j = 0; j < 9; ++j) {
      if (!((x >> j) & 1)) continue;
      t.rising[x] += power_of_3(j);
      t.falling9[x] += power_of_3(8 - j);
      if (x < 256 && j < 8) t.falling8[x] += power_of_3(7 - j);
    }
  return t;
}
inline constexpr Ternary_Tables Ternary = make_ternary_tables();

constexpr Bit shifted(Bit x, int d) { return d > 0 ? x << d : x >> -d; }

// The free squares (no man on them) that a man of `men` could capture onto
// its far side: a man stands next to the square and the square beyond it on
// the same line is free.
inline Bit attacked_by(Bit men, Bit free) {
  Bit attacked = 0;
  for (int d : Dirs) attacked |= shifted(men, -d) & shifted(free, d);
  return attacked & free;
}

// Safe and unsafe squares of the kings' reach, summed over `kings`.
inline void king_reach_counts(Bit kings, Bit occupied, Bit free, Bit attacked, int& safe, int& unsafe) {
  for (Bit k = kings; k; k = remove_lowest(k)) {
    Bit reach = king_reach(std::countr_zero(k), occupied) & free;
    safe += popcount(reach & ~attacked);
    unsafe += popcount(reach & attacked);
  }
}

// What the evaluation reads to gather one window: its squares for each side,
// the ternary table of its size for White's digit order, and the index of its
// all-empty pattern.
struct Window_Reader {
  Bit white_squares;
  Bit black_squares;
  const std::int64_t* white_digits;
  std::int64_t centre;
};
constexpr std::array<Window_Reader, 10> make_window_readers() {
  std::array<Window_Reader, 10> r{};
  for (int w = 0; w < 10; ++w)
    r[w] = {Window_Squares.white[w], Window_Squares.black[w],
            Windows[w].size == 8 ? Ternary.falling8 : Ternary.falling9, window_centre(Windows[w])};
  return r;
}
inline constexpr std::array<Window_Reader, 10> Window_Readers = make_window_readers();

// The windows' features: White's index is the centre plus the base-3 number
// of the digits (-1 white man, +1 black man, 0 otherwise) over its squares,
// most significant first; Black's the centre minus the number over the
// mirrored squares. Each number is the black men's part less the white men's,
// read from the sets with one bit gather each. A loop over the windows, not
// ten inlined copies, unrolled only in part: fully unrolled, the compiler
// computes every gather first and keeps most of them on the stack.
template <class Sink>
inline void window_features(const Pos& pos, Sink& sink) {
  const Bit white_men = pos.piece_set(White_Man), black_men = pos.piece_set(Black_Man);
#pragma GCC unroll 5
  for (const Window_Reader& w : Window_Readers) {
    const std::int64_t white =
        w.white_digits[_pext_u64(black_men, w.white_squares)] - w.white_digits[_pext_u64(white_men, w.white_squares)];
    const std::int64_t black =
        Ternary.rising[_pext_u64(black_men, w.black_squares)] - Ternary.rising[_pext_u64(white_men, w.black_squares)];
    sink(w.centre + white, 1);
    sink(w.centre - black, -1);
  }
}

}  // namespace eval_detail

// Calls sink(index, value) for every feature of the position, from White's
// point of view; the index is into one half (the other half is at
// index + Half_Size). An index may be passed more than once; its value is
// then the sum. Allocates nothing.
template <class Sink>
inline void for_each_feature(const Pos& pos, Sink&& sink) {
  using namespace eval_detail;
  const Bit white_men = pos.piece_set(White_Man), black_men = pos.piece_set(Black_Man);
  const Bit white_kings = pos.piece_set(White_King), black_kings = pos.piece_set(Black_King);
  const int wk = popcount(white_kings), bk = popcount(black_kings);

  sink(Men_Index, popcount(white_men) - popcount(black_men));
  sink(First_King_Index, int(wk > 0) - int(bk > 0));
  sink(Further_Kings_Index, std::max(wk - 1, 0) - std::max(bk - 1, 0));

  if (pos.kings != 0) {
    for (Bit k = white_kings; k; k = remove_lowest(k))
      sink(King_Square_Index + bit_to_square[std::countr_zero(k)], 1);
    for (Bit k = black_kings; k; k = remove_lowest(k))
      sink(King_Square_Index + 49 - bit_to_square[std::countr_zero(k)], -1);

    const Bit occupied = pos.pieces[White] | pos.pieces[Black];
    const Bit free = Board_Mask & ~(white_men | black_men);
    int white_safe = 0, white_unsafe = 0, black_safe = 0, black_unsafe = 0;
    king_reach_counts(white_kings, occupied, free, attacked_by(black_men, free), white_safe, white_unsafe);
    king_reach_counts(black_kings, occupied, free, attacked_by(white_men, free), black_safe, black_unsafe);
    sink(Safe_Reach_Index, white_safe - black_safe);
    sink(Unsafe_Reach_Index, white_unsafe - black_unsafe);
  }

  sink(Balance_Index, std::abs(pos.file_sum(Black)) - std::abs(pos.file_sum(White)));

  window_features(pos, sink);
}

// The two half sums blended by the phase p (rows still to go, 300 at the
// start): round((p * opening + (300 - p) * ending) / 18000), halves upward.
// Weights are in 1/60 of a score unit. Computed in 64 bits: p is not bounded
// by 300 in unusual positions and the products may exceed 32 bits.
constexpr int blend(int phase, std::int32_t opening, std::int32_t ending) {
  const std::int64_t sum = std::int64_t(phase) * opening + std::int64_t(Phase_Full - phase) * ending + 9000;
  const std::int64_t q = sum / 18000;
  return int(q * 18000 > sum ? q - 1 : q);  // round toward minus infinity
}

// Scales a White-view value down in drawish material balances: the stronger
// side against a king with at most three pieces (1/8), or with equal kings and
// men within one of each other (1/2).
inline int drawish_scale(int v, const Pos& pos) {
  const int wm = popcount(pos.piece_set(White_Man)), wk = popcount(pos.piece_set(White_King));
  const int bm = popcount(pos.piece_set(Black_Man)), bk = popcount(pos.piece_set(Black_King));
  int count;
  if (v > 0 && bk > 0)
    count = wm + wk;
  else if (v < 0 && wk > 0)
    count = bm + bk;
  else
    return v;
  if (count <= 3) return v / 8;
  if (wk == bk && std::abs(wm - bm) <= 1) return v / 2;
  return v;
}

// The features of one position, each index once with its summed value
// (zeros left out), and the phase that blends the two halves.
struct Feature_List {
  struct Entry {
    int index;
    int value;
  };
  static constexpr int Capacity = 3 + 50 + 3 + 20;  // every king on its own square

  int phase = 0;
  int count = 0;
  Entry entries[Capacity];

  int value_of(int index) const {
    for (int i = 0; i < count; ++i)
      if (entries[i].index == index) return entries[i].value;
    return 0;
  }
};

Feature_List list_features(const Pos& pos);
