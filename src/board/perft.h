// Move-path enumeration for checking the generators and measuring their speed.
#pragma once

#include <cstdint>

#include "board/pos.h"

// The number of move paths of the given depth from pos. With `bulk` the last
// ply counts the generated moves instead of making each of them. pos is
// returned unchanged.
std::uint64_t perft(Pos& pos, int depth, bool bulk);
