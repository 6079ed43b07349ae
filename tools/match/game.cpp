/*
 * Plays one game to its end and returns the result, the reason and the moves. Both engines are
 * first prepared; then each turn checks the rules and the move cap, asks the side to move for a
 * reply under a deadline, charges its clock and passes the move to both engines. The reason text
 * doubles as the stop signal: once it is filled in, the loops end. Afterwards an engine that
 * failed is reset, and one that merely finished is told the result from its own side.
 */
#include "game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace match {

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The cast is needed because a count of seconds in double does not convert implicitly to the
// clock's own tick type.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

// The verdict at the move cap: the bitbase result where the bitbases apply
// (`bb` as Game_Board::bitbase_verdict gives it), a draw otherwise.
std::string adjudication(int bb) {
    if (bb == 2) return "adjudicated a draw";
    return std::string("adjudicated by bitbase: ") + (bb > 0 ? "White wins" : bb < 0 ? "Black wins" : "draw");
}

} // namespace

Game_Outcome play_game(Engine *const engines[2], const std::string names[2], const Time_Control tcs[2],
                       const Game_Board &start, const Options &options) {
    Game_Outcome out;
    // An alias, so the caller sees in the outcome which engines took the game.
    bool *const started = out.started;
    // Runner stands unless the rules or the engine itself end the game, so it also covers the move
    // cap and a win by the opponent's failure.
    Engine::Ending ending[2] = {Engine::Ending::Runner, Engine::Ending::Runner};

    // `broken` decides the clean-up: true leads to reset(), false leaves the engine running and
    // sends it game_over().
    auto lose = [&](int side, const std::string &why, bool broken) {
        out.result = side == 0 ? -1 : 1;
        out.reason = why;
        out.failed[side] = broken;
    };

    // If White cannot start, Black is not asked, stays unstarted and gets no game_over().
    for (int side = 0; side < 2 && out.reason.empty(); ++side) {
        Game_Setup setup{&start, side, names[side ^ 1], tcs[side], announced_moves(options, tcs[side])};
        std::string error;
        started[side] = engines[side]->new_game(setup, after(options.init_timeout), error);
        if (!started[side]) {
            // An engine that went away between games gets a fresh start first.
            engines[side]->reset();
            // The retry has a full init_timeout of its own, counted from after the reset.
            started[side] = engines[side]->new_game(setup, after(options.init_timeout), error);
        }
        if (!started[side]) lose(side, names[side] + " could not start the game: " + error, true);
    }
    out.played = started[0] && started[1];

    Game_Board board = start;
    double clock[2] = {tcs[0].base, tcs[1].base};
    int moves_made[2] = {0, 0};
    int ply = 0;
    while (out.reason.empty()) {
        std::string why;
        const int verdict = board.rules_verdict(&why);
        // 2 means the game goes on. The rules come before the cap, so a game decided by the last
        // allowed ply keeps its real result.
        if (verdict != 2) {
            out.result = verdict;
            out.reason = why;
            ending[0] = ending[1] = Engine::Ending::Rule;
            break;
        }
        // Plies count both sides: a max_moves of 100 stops the game after 200 plies.
        if (ply >= 2 * options.max_moves) {
            const int bb = board.bitbase_verdict();
            out.result = bb == 2 ? 0 : bb;
            out.reason = std::to_string(options.max_moves) + " moves played, " + adjudication(bb);
            break;
        }
        const int side = board.turn();
        const Time_Control &tc = tcs[side];
        Turn_Clock turn;
        turn.fixed = tc.fixed();
        turn.time = tc.fixed() ? tc.movetime : clock[side];
        turn.inc = tc.fixed() ? 0.0 : tc.inc;
        // With 40 moves per period and 45 made, 40 - 45 % 40 leaves 35; after exactly 40 it is 40
        // again, not 0, which would mean the rest of the game.
        turn.moves_left = tc.fixed() || tc.moves == 0 ? 0 : tc.moves - moves_made[side] % tc.moves;
        // The clock can be below zero, since a move may overrun it within the margin.
        const double allowed = std::max(turn.time, 0.0);
        const auto deadline = after(options.time_loss ? allowed + options.margin : allowed + options.hang);
        const auto t0 = Clock::now();
        const Turn_Reply reply = engines[side]->think(board, turn, deadline);
        const double used = seconds_since(t0);
        const std::string &me = names[side];
        switch (reply.kind) {
        case Turn_Reply::Kind::Move:
            break;
        case Turn_Reply::Kind::Timeout:
            lose(side,
                 me + (options.time_loss ? " lost on time (no move in " : " hung (no move in ") +
                     seconds_text(used) + ")",
                 true);
            // Continues the while loop, which then ends because lose() has set the reason.
            continue;
        case Turn_Reply::Kind::Crashed:
            lose(side, me + " exited or closed its connection", true);
            continue;
        case Turn_Reply::Kind::Illegal:
            lose(side, me + " played an illegal move: " + reply.text, true);
            continue;
        case Turn_Reply::Kind::Unreadable:
            lose(side, me + " sent an unreadable move: " + reply.text, true);
            continue;
        case Turn_Reply::Kind::Protocol:
            lose(side, me + " broke the protocol: " + reply.text, true);
            continue;
        case Turn_Reply::Kind::Resigned:
            ending[side] = Engine::Ending::By_Engine;
            lose(side, me + " resigned", false);
            continue;
        case Turn_Reply::Kind::Ended: {
            // The engine stopped the game without giving it up: judge the
            // position as at the move cap.
            ending[side] = Engine::Ending::By_Engine;
            const int bb = board.bitbase_verdict();
            out.result = bb == 2 ? 0 : bb;
            out.reason = me + " ended the game (" + reply.text + "), " + adjudication(bb);
            continue;
        }
        }
        // The move did arrive, so the engine loses but is not restarted.
        if (options.time_loss && used > allowed + options.margin) {
            lose(side,
                 me + " lost on time (" + seconds_text(used) + " for a move with " + seconds_text(allowed) +
                     " left)",
                 false);
            continue;
        }
        if (!tc.fixed()) {
            clock[side] += tc.inc - used;
            ++moves_made[side];
            // The new period's time is added to what is left: 3 s left plus a base of 60 gives 63.
            if (tc.moves > 0 && moves_made[side] % tc.moves == 0) clock[side] += tc.base;
        }
        out.moves.push_back(board.short_text(reply.move));
        // Both engines are given the position before the move, so it is copied before play()
        // changes the board.
        const Game_Board before = board;
        board.play(reply.move);
        ++ply;
        engines[side]->move_played(before, reply.move, used, true);
        engines[side ^ 1]->move_played(before, reply.move, used, false);
    }

    for (int side = 0; side < 2; ++side) {
        if (out.failed[side])
            engines[side]->reset();
        else if (started[side])
            engines[side]->game_over(side == 0 ? out.result : -out.result, ending[side]);
    }
    return out;
}

} // namespace match
