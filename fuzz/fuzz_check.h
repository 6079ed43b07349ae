// Shared by the fuzz targets: the engine's tables built once, a check that
// stops the run with a message, and the properties every board a reader
// accepts must have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/pos.h"

// Ends the run (libFuzzer records the input as a crash) when `ok` is false.
void check(bool ok, const char* what);

// The input as text, as a reader receives it.
std::string as_text(const std::uint8_t* data, std::size_t size);

// A board from a reader: disjoint colours, kings among the pieces, no man on
// its crowning row, nothing off the board; the FEN and DXP writers read back
// to the same board; every legal move is distinct, is written and read back
// by both notations, and is made and unmade exactly.
void check_board(const Board& board);
