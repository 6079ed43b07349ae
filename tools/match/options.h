// The match runner's command line.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "elo.h"

namespace match {

// A clock: a base time per period of moves (or the whole game) and an
// increment per move, or a fixed time per move.
struct Time_Control {
    int moves = 0;         // moves per period, 0: the base time is for the whole game
    double base = 60.0;    // seconds on each clock at the start and added at each period
    double inc = 1.0;      // seconds added after every move
    double movetime = 0.0; // when > 0: a fixed time per move instead of clocks

    bool fixed() const { return movetime > 0.0; }
    std::string text() const; // "40/60+0.5" or "movetime 2"
};

// How an engine is reached: a kiv engine is a command run in a directory;
// a DXP engine listens on host:port (and may be started by the runner too).
struct Engine_Spec {
    std::string name;
    std::string cmd;  // shell command; required for kiv, optional for DXP
    std::string dir;  // working directory of the command; empty: the runner's
    std::string host; // DXP only: dotted IPv4 address
    int port = 0;     // DXP only; game slot i uses port + i
    int depth = 0;    // kiv only: "depth" limit sent after the position, 0 for none
    std::vector<std::pair<std::string, std::string>> sets; // kiv only: "set NAME VALUE" before "init"
    std::optional<Time_Control> tc; // this engine's own clock instead of the match's

    bool dxp() const { return port > 0; }
};

struct Options {
    Engine_Spec engines[2];
    std::string openings; // file of FEN lines; empty: the standard start position
    int games = 0;        // 0: twice the number of openings
    Time_Control tc;
    int concurrency = 1;
    std::string pdn; // output file; empty: none
    bool resume = false; // keep the games already in the PDN file and play only the others
    bool score_only = false; // with resume: count the PDN file's games and play none
    std::optional<Sprt> sprt;
    int max_moves = 150; // moves per side before the game is adjudicated
    int dxp_moves = 0;   // moves a DXP game request announces for its time; 0: from the time control
    int bitbases = 0;    // largest piece count of the bitbases used for adjudication, 0: none
    bool time_loss = true;
    double margin = 0.2; // seconds a move may exceed the clock before it counts as late
    double hang = 30.0;  // with time losses off: seconds past the clock before an engine counts as hung
    double init_timeout = 60.0; // seconds an engine may take to start and load
    std::string event = "Orvo match";
    std::string site = "local";
};

// Adds the runner's options to `app`, bound to `o`; the --engine texts go to
// `engines`. finish_options then reads them and checks what spans options;
// it throws std::invalid_argument with a message for the user.
void describe_options(CLI::App &app, Options &o, std::vector<std::string> &engines);
void finish_options(Options &o, const std::vector<std::string> &engines);

// Reads "name=NAME,cmd=COMMAND,dir=DIR" or "name=NAME,dxp=HOST:PORT", each
// with an optional ",tc=TIME_CONTROL".
Engine_Spec parse_engine_spec(const std::string &text);
// Reads "MOVES/SECONDS+INC", "SECONDS+INC", "MOVES/SECONDS" or "SECONDS".
Time_Control parse_time_control(const std::string &text);
// Reads "ELO0,ELO1,ALPHA,BETA".
Sprt parse_sprt(const std::string &text);

// The time control of engine `i` (0 or 1): its own, or the match's.
const Time_Control &engine_tc(const Options &o, int i);
// The moves a DXP game request announces with the time control `tc`.
int announced_moves(const Options &o, const Time_Control &tc);

} // namespace match
