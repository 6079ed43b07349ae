// Endgame bitbase numbering: the material id of a position (which table), the
// position index inside that material (which entry), table sizes and file names.
// Everything is seen from the side to move ("own") against the other side
// ("opposing"); a position with Black to move is turned so that the side to
// move always plays towards square 1.
#pragma once

#include <cstdint>
#include <string>

#include "board/pos.h"

inline constexpr int BB_Materials = 4096;
inline constexpr int BB_Max_Pieces = 6;

// C(n, k) for n = 0..50, k = 0..6, filled by init_binomial.
extern std::uint32_t Binomial[51][BB_Max_Pieces + 1];
void init_binomial();

// Fields of a material id: bits 9-11 own men, 6-8 opposing men, 3-5 own kings,
// 0-2 opposing kings.
constexpr int bb_own_men(int id) { return id >> 9 & 7; }
constexpr int bb_opp_men(int id) { return id >> 6 & 7; }
constexpr int bb_own_kings(int id) { return id >> 3 & 7; }
constexpr int bb_opp_kings(int id) { return id & 7; }
constexpr int bb_make_material(int own_men, int opp_men, int own_kings, int opp_kings) {
  return own_men << 9 | opp_men << 6 | own_kings << 3 | opp_kings;
}
constexpr bool bb_own_has_piece(int id) { return (id & 0xE38) != 0; }
constexpr bool bb_opp_has_piece(int id) { return (id & 0x1C7) != 0; }
constexpr int bb_piece_count(int id) {
  return bb_own_men(id) + bb_opp_men(id) + bb_own_kings(id) + bb_opp_kings(id);
}
// The same material seen from the other side.
constexpr int bb_swap_sides(int id) {
  return bb_make_material(bb_opp_men(id), bb_own_men(id), bb_opp_kings(id), bb_own_kings(id));
}

int bb_material(const Board& pos);
// Four digits: own men, opposing men, own kings, opposing kings ("2101").
std::string bb_material_name(int id);
// Piece count, slash, material name ("4/2101"), relative to the bitbase directory.
std::string bb_file_name(int id);
std::uint32_t bb_size(int id);
// Entry of `pos` in the table of `id`, which must be bb_material(pos).
std::uint32_t bb_index(int id, const Board& pos);
// The inverse of bb_index: the position (White to move) of an entry. Returns
// false for entries that hold no position (an own and an opposing man on one
// square).
bool bb_position(int id, std::uint32_t index, Board& pos);
