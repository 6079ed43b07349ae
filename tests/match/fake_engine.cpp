// A scripted kiv engine for the match tests. When this test program is
// started with ORVO_FAKE_KIV in its environment it does not run the tests
// but speaks kiv on standard input and output, always playing the first
// legal move, and breaks down in the way ORVO_FAKE_KIV names at its
// ORVO_FAKE_AT-th "go" (counted per process):
//   good      never breaks down
//   exit      exits without answering
//   hang      never answers
//   illegal   answers with a move that is not legal
//   garbage   answers with text that is not a move
//   slow      answers correctly but only after 1.5 seconds
//   steady    takes 0.25 seconds for every move
//   leave     exits between games instead, at its ORVO_FAKE_AT-th "new"
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "board/gen.h"
#include "board/notation.h"
#include "board/pos.h"
#include "board/text.h"

namespace {

[[noreturn]] void run_fake_engine(const std::string &mode, int at) {
    init_board_tables();
    init_keys();
    Pos pos;
    pos.init_fen("W:W31-50:B1-20"); // not Start_FEN: other globals may not be built yet
    int goes = 0, games = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd >> arg;
        if (cmd == "kiv")
            std::cout << "name Fake\nauthor Test\ncountry Nowhere\nwait" << std::endl;
        else if (cmd == "init")
            std::cout << "ready" << std::endl;
        else if (cmd == "ping")
            std::cout << "pong" << std::endl;
        else if (cmd == "new" && mode == "leave" && ++games == at)
            std::_Exit(0);
        else if (cmd == "pos")
            pos.init_kiv(arg);
        else if (cmd == "move") {
            const Move m = parse_move(arg);
            if (!is_legal(m, pos)) {
                std::cout << "error illegal move" << std::endl;
                continue;
            }
            pos.play(m);
        } else if (cmd == "go") {
            const bool breaks = mode != "good" && ++goes == at;
            if (breaks && mode == "exit") std::_Exit(3);
            if (breaks && mode == "hang") std::this_thread::sleep_for(std::chrono::hours(1));
            if (breaks && mode == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (mode == "steady") std::this_thread::sleep_for(std::chrono::milliseconds(250));
            List list;
            gen_moves(list, pos);
            std::cout << "info 1 1.0 0 1 0.00 0.0 x" << std::endl;
            if (breaks && mode == "illegal")
                std::cout << "move 1-50" << std::endl;
            else if (breaks && mode == "garbage")
                std::cout << "move hello" << std::endl;
            else
                std::cout << "move " << move_to_string(list.move(0)) << std::endl;
        } else if (cmd == "quit")
            std::exit(0);
    }
    std::exit(0);
}

// Runs before the test framework's main when the program is asked to be an engine.
const bool fake_engine_started = [] {
    if (const char *mode = std::getenv("ORVO_FAKE_KIV")) {
        const char *at = std::getenv("ORVO_FAKE_AT");
        run_fake_engine(mode, at ? std::atoi(at) : 1);
    }
    return false;
}();

} // namespace
