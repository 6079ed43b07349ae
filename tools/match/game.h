// One game between two engines: the runner keeps the position, the clocks
// and the rules, asks the side to move for its move and passes every move
// on to both engines.
#pragma once

#include <string>
#include <vector>

#include "engine.h"
#include "options.h"
#include "rules.h"

namespace match {

struct Game_Outcome {
    int result = 0;                  // +1 White has won, 0 draw, -1 Black has won
    std::string reason;              // how the game ended, for the record
    std::vector<std::string> moves;  // the moves in short notation, one per ply
    bool failed[2] = {false, false}; // per side: the engine broke down and is to be restarted
    bool started[2] = {false, false}; // per side: the engine took the game
    bool played = false;             // both engines took the game: its result counts
};

// `engines`, `names` and `tcs` (each side's time control) are indexed by
// side (0 White).
Game_Outcome play_game(Engine *const engines[2], const std::string names[2], const Time_Control tcs[2],
                       const Game_Board &start, const Options &options);

} // namespace match
