// The static evaluation: a linear pattern model over the features of
// eval/features.h with the weights of eval/weights.h.
#pragma once

#include "board/pos.h"
#include "eval/score.h"

// Prints "init eval" and loads data/eval (relative to the working directory)
// into the weight table; on failure prints the reason to standard error and
// ends the process at once with exit code 1.
void eval_init();

// The value of a quiet position for the side to move, in hundredths of a man,
// within -1800..+1800. Reads only the position and the weight table, so every
// search thread may call it at once.
Score eval(const Pos& pos);
