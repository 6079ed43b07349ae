// Move-path enumeration for checking the generators and measuring their speed.
#pragma once

#include <cstdint>

#include "board/pos.h"

// The number of move paths of the given depth from pos. Without `bulk` every
// move is made and unmade in place. With `bulk` the last ply counts the
// moves (count_moves) instead of making them, and the ply before it is built with
// Board::after. pos is returned unchanged.
std::uint64_t perft(Pos& pos, int depth, bool bulk);
