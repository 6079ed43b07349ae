// Bitbase probing: which materials are loaded, and the exact win / loss / draw
// value of a position of few pieces with its captures resolved.
#pragma once

#include "board/pos.h"

// Always from the side to move's point of view.
enum BB_Value : int { BB_Draw = 0, BB_Loss = 1, BB_Win = 2, BB_Unknown = 3 };

// Loads every material of 2 .. min(bb-size, 6) pieces with a piece on each
// side. When the largest piece counts have no file at all, it says so on one
// line and lowers bb-size to what is there; a missing or damaged file of a
// piece count that is partly there ends the process with the file's name.
void bb_init();
// The position may be probed: bitbases are on, it has at most bb-size and at
// most 6 pieces, and no man stands on its own crowning row (such set-up
// positions have no entry).
bool bb_pos_ok(const Board& pos);
// The exact value of a position for which bb_pos_ok holds, captures resolved.
BB_Value bb_probe(const Board& pos);
// The value of a capture-free position for which bb_pos_ok holds. A side to
// move without pieces has lost; one whose opponent has no piece left has won.
BB_Value bb_probe_quiet(const Board& pos);

// Win and loss exchanged.
BB_Value bb_flip(BB_Value v);
// b if it ranks above a (win, draw, unknown, loss from best to worst), else a.
BB_Value bb_better(BB_Value a, BB_Value b);
const char* bb_value_name(int v);
const char* bb_result_name(int result);
