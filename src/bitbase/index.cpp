#include "bitbase/index.h"

#include <immintrin.h>

std::uint32_t Binomial[51][BB_Max_Pieces + 1];

void init_binomial() {
  for (int n = 0; n <= 50; ++n)
    for (int k = 0; k <= BB_Max_Pieces; ++k) Binomial[n][k] = k == 0 ? 1 : 0;
  for (int n = 1; n <= 50; ++n)
    for (int k = 1; k <= std::min(n, BB_Max_Pieces); ++k)
      Binomial[n][k] = Binomial[n - 1][k - 1] + Binomial[n - 1][k];
}

namespace {

// Rank of a group whose position values fall as the bit rises: the value of
// a piece is the number of squares of `mask` above it.
std::uint32_t rank_falling(Bit set, Bit mask, int count) {
  int top = popcount(mask) - 1;
  std::uint32_t rank = 0;
  for (Bit c = _pext_u64(set, mask); c; c = remove_lowest(c), --count) rank += Binomial[top - std::countr_zero(c)][count];
  return rank;
}

// Rank of a group whose position values rise with the bit: the value of a
// piece is the number of squares of `mask` below it.
std::uint32_t rank_rising(Bit set, Bit mask) {
  std::uint32_t rank = 0;
  int k = 1;
  for (Bit c = _pext_u64(set, mask); c; c = remove_lowest(c), ++k) rank += Binomial[std::countr_zero(c)][k];
  return rank;
}

// Splits a rank of `count` pieces back into their position values, highest
// first: each value is the largest p with C(p, k) <= what is left of the rank.
void unrank(std::uint32_t rank, int count, int* values) {
  int high = 49;
  for (int k = count; k >= 1; --k) {
    int p;
    if (k == 1) {
      p = int(rank);
    } else {
      int low = k - 1;  // C(k - 1, k) = 0 <= rank
      while (low < high) {
        int mid = (low + high + 1) / 2;
        if (Binomial[mid][k] <= rank) low = mid;
        else high = mid - 1;
      }
      p = low;
    }
    rank -= Binomial[p][k];
    values[count - k] = p;
    high = p - 1;
  }
}

// The square of `mask` with `value` squares of the mask below it, as a one-bit set.
Bit nth_lowest(Bit mask, int value) { return _pdep_u64(Bit{1} << value, mask); }

}  // namespace

int bb_material(const Board& pos) {
  Bit own = pos.pieces[pos.turn], opp = pos.pieces[pos.turn ^ 1];
  return bb_make_material(popcount(own & ~pos.kings), popcount(opp & ~pos.kings), popcount(own & pos.kings),
                          popcount(opp & pos.kings));
}

std::string bb_material_name(int id) {
  return {char('0' + bb_own_men(id)), char('0' + bb_opp_men(id)), char('0' + bb_own_kings(id)),
          char('0' + bb_opp_kings(id))};
}

std::string bb_file_name(int id) { return std::to_string(bb_piece_count(id)) + "/" + bb_material_name(id); }

std::uint32_t bb_size(int id) {
  int om = bb_own_men(id), pm = bb_opp_men(id), ok = bb_own_kings(id), pk = bb_opp_kings(id);
  if (om > BB_Max_Pieces || pm > BB_Max_Pieces || ok > BB_Max_Pieces || pk > BB_Max_Pieces) return 0;
  if (om + pm + ok + pk > 50) return 0;
  return Binomial[45][om] * Binomial[45][pm] * Binomial[50 - om - pm][ok] * Binomial[50 - om - pm - ok][pk];
}

// Own men may stand on squares 6..50 and opposing men on 1..45.
static constexpr Bit Own_Men_Mask = Board_Mask & ~(Bit{0x1F} << 6);
static constexpr Bit Opp_Men_Mask = Board_Mask & ~(Bit{0x1F} << 55);

std::uint32_t bb_index(int id, const Board& pos) {
  int om = bb_own_men(id), pm = bb_opp_men(id), ok = bb_own_kings(id), pk = bb_opp_kings(id);
  Bit own = pos.pieces[pos.turn], opp = pos.pieces[pos.turn ^ 1];
  Bit own_men = own & ~pos.kings, opp_men = opp & ~pos.kings, own_kings = own & pos.kings;
  Bit opp_kings = opp & pos.kings;
  Bit no_man = Board_Mask & ~(own_men | opp_men);
  Bit no_man_no_king = no_man & ~own_kings;
  // With Black to move the board is seen turned round. Turning a group and
  // its mask exchanges rising and falling ranks, and turns the men masks
  // into each other, so the ranks are taken on the board as it stands.
  std::uint32_t own_men_rank, opp_men_rank, own_kings_rank, opp_kings_rank;
  if (pos.turn == White) {
    own_men_rank = rank_falling(own_men, Own_Men_Mask, om);
    opp_men_rank = rank_rising(opp_men, Opp_Men_Mask);
    own_kings_rank = rank_falling(own_kings, no_man, ok);
    opp_kings_rank = rank_rising(opp_kings, no_man_no_king);
  } else {
    own_men_rank = rank_rising(own_men, Opp_Men_Mask);
    opp_men_rank = rank_falling(opp_men, Own_Men_Mask, pm);
    own_kings_rank = rank_rising(own_kings, no_man);
    opp_kings_rank = rank_falling(opp_kings, no_man_no_king, pk);
  }
  std::uint32_t index = own_men_rank * Binomial[45][pm] + opp_men_rank;
  index = index * Binomial[50 - om - pm][ok] + own_kings_rank;
  return index * Binomial[50 - om - pm - ok][pk] + opp_kings_rank;
}

bool bb_position(int id, std::uint32_t index, Board& pos) {
  int om = bb_own_men(id), pm = bb_opp_men(id), ok = bb_own_kings(id), pk = bb_opp_kings(id);
  std::uint32_t opp_king_count = Binomial[50 - om - pm - ok][pk];
  std::uint32_t own_king_count = Binomial[50 - om - pm][ok];
  std::uint32_t opp_men_count = Binomial[45][pm];
  std::uint32_t opp_king_rank = index % opp_king_count;
  index /= opp_king_count;
  std::uint32_t own_king_rank = index % own_king_count;
  index /= own_king_count;
  std::uint32_t opp_men_rank = index % opp_men_count;
  std::uint32_t own_men_rank = index / opp_men_count;

  int values[BB_Max_Pieces];
  Bit own_men = 0, opp_men = 0, own_kings = 0, opp_kings = 0;
  unrank(own_men_rank, om, values);
  for (int i = 0; i < om; ++i) own_men |= bit(square_to_bit[49 - values[i]]);
  unrank(opp_men_rank, pm, values);
  for (int i = 0; i < pm; ++i) opp_men |= bit(square_to_bit[values[i]]);
  if (own_men & opp_men) return false;
  Bit no_man = Board_Mask & ~(own_men | opp_men);
  unrank(own_king_rank, ok, values);
  for (int i = 0; i < ok; ++i) own_kings |= nth_lowest(no_man, popcount(no_man) - 1 - values[i]);
  Bit no_man_no_king = no_man & ~own_kings;
  unrank(opp_king_rank, pk, values);
  for (int i = 0; i < pk; ++i) opp_kings |= nth_lowest(no_man_no_king, values[i]);
  pos.pieces[White] = own_men | own_kings;
  pos.pieces[Black] = opp_men | opp_kings;
  pos.kings = own_kings | opp_kings;
  pos.turn = White;
  return true;
}
