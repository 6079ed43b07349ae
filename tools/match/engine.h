// A player in a match: an engine driven over the kiv protocol as a child
// process, or an engine reached over DXP with the runner as initiator.
// Any failure (the engine cannot start, dies, hangs, breaks the protocol)
// is reported to the caller, which scores the game and calls reset() so
// that the engine starts afresh for the next game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "options.h"
#include "process.h"
#include "rules.h"

namespace match {

// The clock as the engine sees it when it is asked for a move.
struct Turn_Clock {
    double time = 0.0;  // seconds left on the mover's clock (fixed time: the time per move)
    int moves_left = 0; // moves until the next period, 0 for the rest of the game
    double inc = 0.0;   // seconds added after the move
    bool fixed = false; // a fixed time per move
};

struct Turn_Reply {
    enum class Kind {
        Move,       // `move` holds a legal move
        Illegal,    // the engine named a move that is not legal here (`text`)
        Unreadable, // the engine's answer could not be read as a move (`text`)
        Timeout,    // no answer before the deadline
        Crashed,    // the engine went away
        Resigned,   // the engine gave up the game
        Ended,      // the engine ended the game without resigning (DXP GAMEEND)
        Protocol,   // any other breach of the protocol (`text`)
    } kind = Kind::Crashed;
    uint64_t move = 0;
    std::string text;
};

// The reply kind for a move text the board has read.
inline Turn_Reply::Kind reply_kind(Game_Board::Parse parse) {
    switch (parse) {
    case Game_Board::Parse::Ok:
        return Turn_Reply::Kind::Move;
    case Game_Board::Parse::Illegal:
        return Turn_Reply::Kind::Illegal;
    case Game_Board::Parse::Unreadable:
        break;
    }
    return Turn_Reply::Kind::Unreadable;
}

struct Game_Setup {
    const Game_Board *start = nullptr; // position the game starts from
    int side = 0;                      // colour this engine plays (0 White)
    std::string opponent;              // the other engine's name
    Time_Control tc;
    int announced_moves = 0; // moves a DXP game request announces for its time
};

class Engine {
  public:
    virtual ~Engine() = default;

    // Starts (if needed) and prepares the engine for a new game.
    // False with a reason in `error` when it cannot.
    virtual bool new_game(const Game_Setup &setup, Clock::time_point deadline, std::string &error) = 0;
    // Asks for a move in `board` (the current position of the game).
    virtual Turn_Reply think(const Game_Board &board, const Turn_Clock &clock,
                             Clock::time_point deadline) = 0;
    // Tells the engine a move that was played (its own or the opponent's),
    // `before` is the position in which it was played, `used` its time.
    virtual void move_played(const Game_Board &before, uint64_t move, double used, bool own) = 0;
    // How a game came to its end, as far as an engine needs to know.
    enum class Ending {
        Rule,     // the rules ended it after the last move (no move left, or a draw rule)
        Runner,   // the runner ended it: move cap, or the opponent failed or lost on time
        By_Engine // the engine itself ended it (resigned, or DXP GAMEEND)
    };
    // The game is over; `result` is from this engine's view (+1, 0, -1).
    virtual void game_over(int result, Ending ending) = 0;
    // Drops the engine's process or connection after a failure.
    virtual void reset() = 0;
    // Ends the engine at the end of the match.
    virtual void shutdown() = 0;
};

std::unique_ptr<Engine> make_kiv_engine(const Engine_Spec &spec);
// `slot` numbers the concurrent game the engine serves: it uses port + slot,
// and "{port}" in its command and directory stands for that port.
std::unique_ptr<Engine> make_dxp_engine(const Engine_Spec &spec, int slot);

inline std::unique_ptr<Engine> make_engine(const Engine_Spec &spec, int slot) {
    return spec.dxp() ? make_dxp_engine(spec, slot) : make_kiv_engine(spec);
}

} // namespace match
