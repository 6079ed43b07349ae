// Board geometry: square numbering, the 64-bit set layout with ghost bits,
// sides and piece codes, and the precomputed line tables.
#pragma once

#include <bit>
#include <cstdint>

using Bit = std::uint64_t;
using Square = int;  // 0..49 inside, shown as 1..50 in every text

enum Side : int { White = 0, Black = 1 };

enum Piece : int {
  White_Man = 0,
  White_King = 1,
  Black_Man = 2,
  Black_King = 3,
  Empty = 4,
  Frame = 5,
};

// Diagonal steps as bit offsets; north is towards row 0.
enum Dir : int { NW = -6, NE = -5, SW = 5, SE = 6 };
inline constexpr int Dirs[4] = {NW, NE, SW, SE};

// Square s lives on bit s + 6 + s / 10.
inline constexpr Bit Board_Mask = 0x0FFDFFBFF7FEFFC0ULL;
inline constexpr int Bit_Count = 66;  // one step off the board stays below this

inline constexpr int Promotion_Row[2] = {0, 9};
// The squares of each side's promotion row: 1-5 for White, 46-50 for Black.
inline constexpr Bit Promotion_Mask[2] = {0x00000000000007C0ULL, 0x0F80000000000000ULL};
inline constexpr int Piece_Digit[4] = {-1, 0, 1, 0};

namespace geometry_detail {
struct Constant_Tables {
  int square_to_bit[50];
  int bit_to_square[Bit_Count];
  int bit_row[Bit_Count];
  int bit_col[Bit_Count];
};
constexpr Constant_Tables make_constant_tables() {
  Constant_Tables t{};
  for (int b = 0; b < Bit_Count; ++b) t.bit_to_square[b] = t.bit_row[b] = t.bit_col[b] = -1;
  for (int s = 0; s < 50; ++s) {
    int b = s + 6 + s / 10;
    int r = s / 5;
    t.square_to_bit[s] = b;
    t.bit_to_square[b] = s;
    t.bit_row[b] = r;
    t.bit_col[b] = r % 2 == 0 ? 2 * (s % 5) + 1 : 2 * (s % 5);
  }
  return t;
}
inline constexpr Constant_Tables Constants = make_constant_tables();
}  // namespace geometry_detail

inline constexpr const int (&square_to_bit)[50] = geometry_detail::Constants.square_to_bit;
inline constexpr const int (&bit_to_square)[Bit_Count] = geometry_detail::Constants.bit_to_square;
inline constexpr const int (&bit_row)[Bit_Count] = geometry_detail::Constants.bit_row;
inline constexpr const int (&bit_col)[Bit_Count] = geometry_detail::Constants.bit_col;

namespace geometry_detail {
// The squares whose row (column) number has bit k set: the sum of the rows
// of a set is then four popcounts.
struct Number_Bit_Sets {
  Bit row[4];
  Bit col[4];
};
constexpr Number_Bit_Sets make_number_bit_sets() {
  Number_Bit_Sets t{};
  for (int s = 0; s < 50; ++s)
    for (int k = 0; k < 4; ++k) {
      if ((Constants.bit_row[Constants.square_to_bit[s]] >> k) & 1) t.row[k] |= Bit{1} << Constants.square_to_bit[s];
      if ((Constants.bit_col[Constants.square_to_bit[s]] >> k) & 1) t.col[k] |= Bit{1} << Constants.square_to_bit[s];
    }
  return t;
}
inline constexpr Number_Bit_Sets Number_Bits = make_number_bit_sets();
}  // namespace geometry_detail

// Tables filled by init_board_tables, read-only afterwards.
extern std::uint8_t Popcount16[65536];
extern Bit Row_Mask[10];
extern Bit Col_Mask[10];
extern Bit Neighbours[Bit_Count];
extern Bit Jump_Lines[Bit_Count];  // squares that can be jumped from this square
extern Bit Lines[Bit_Count];       // squares on the four lines from this square
extern Bit Behind[64][64];         // squares beyond x seen from `from`
extern Bit Between[64][64];        // squares strictly between two squares on a line
extern int Line_Step[64][64];      // step leading from one square towards another

void init_board_tables();

// Bit helpers.
constexpr Bit bit(int b) { return Bit{1} << b; }
constexpr Bit bits_below(int b) { return bit(b) - 1; }
constexpr void set_bit(Bit& x, int b) { x |= bit(b); }
constexpr void clear_bit(Bit& x, int b) { x &= ~bit(b); }
constexpr void toggle_bit(Bit& x, int b) { x ^= bit(b); }
constexpr bool has_bit(Bit x, int b) { return (x >> b) & 1; }
constexpr int lowest_bit(Bit x) { return x == 0 ? 0 : std::countr_zero(x); }
constexpr Bit remove_lowest(Bit x) { return x & (x - 1); }
constexpr int popcount(Bit x) { return std::popcount(x); }
constexpr bool is_square(int b) { return b >= 0 && b < Bit_Count && bit_to_square[b] >= 0; }
// The one-bit set of the square one step away in direction d, or 0 off the board.
constexpr Bit step(int b, int d) { return is_square(b + d) ? bit(b + d) : 0; }

// Whole-set shifts by a direction; thanks to the ghost bits they never wrap
// onto a wrong square. from_side<D>(x): the squares f with f + D in x.
// towards<D>(x): the squares f + D for f in x.
template <int D>
constexpr Bit from_side(Bit x) {
  if constexpr (D > 0)
    return x >> D;
  else
    return x << -D;
}
template <int D>
constexpr Bit towards(Bit x) {
  return from_side<-D>(x);
}

// Geometry helpers.
constexpr int own_row(int side, int b) { return side == White ? 9 - bit_row[b] : bit_row[b]; }
constexpr int rows_left(int side, int b) { return side == White ? bit_row[b] : 9 - bit_row[b]; }
constexpr bool is_promotion(int side, int b) { return bit_row[b] == Promotion_Row[side]; }
constexpr int file_offset(int b) { return 2 * bit_col[b] - 9; }

// Sums of bit_row and of bit_col over the squares of a set.
constexpr int row_sum(Bit x) {
  const auto& r = geometry_detail::Number_Bits.row;
  return popcount(x & r[0]) + 2 * popcount(x & r[1]) + 4 * popcount(x & r[2]) + 8 * popcount(x & r[3]);
}
constexpr int col_sum(Bit x) {
  const auto& c = geometry_detail::Number_Bits.col;
  return popcount(x & c[0]) + 2 * popcount(x & c[1]) + 4 * popcount(x & c[2]) + 8 * popcount(x & c[3]);
}

// Every empty square a king on k can slide to, plus the first occupied square
// on each line.
inline Bit king_reach(int k, Bit occ) {
  Bit reach = Lines[k];
  for (Bit x = Jump_Lines[k] & occ; x; x = remove_lowest(x)) reach &= ~Behind[k][std::countr_zero(x)];
  return reach;
}
