// The rules as the runner needs them: a game position with its repetition
// history, legality of engine moves, move and position texts, and the
// verdict on a finished or adjudicated game. Built on the engine's board
// module and bitbase probe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/pos.h"

namespace match {

// Builds the engine's static tables (call once, before any Game_Board);
// with `bitbase_pieces` > 0 also loads the bitbases of up to that many
// pieces from data/bb/ under the working directory (std::invalid_argument
// when there is no such directory; a missing or damaged file ends the
// process with the loader's message).
void init_rules(int bitbase_pieces);

class Game_Board {
  public:
    Game_Board();

    // False (and unchanged) when the text is not a valid FEN.
    bool set_fen(const std::string &fen);
    std::string fen() const;
    std::string kiv_string() const; // the 51-character kiv position string
    std::string dxp_string() const; // the 51-character DXP board string
    bool is_standard_start() const;

    int turn() const; // 0 White, 1 Black
    // +1 White has won, -1 Black has won, 0 drawn, by the rules alone
    // (no legal move, threefold repetition or the 25-move rule), with the
    // reason in `why`; 2 when the game goes on.
    int rules_verdict(std::string *why) const;
    // The exact result from White's view by the bitbases, or 2 when the
    // position is not within the loaded bitbases.
    int bitbase_verdict() const;

    // The legal move an engine means by its text (full notation, or a
    // capture abbreviated so that only one legal capture fits); 0 when the
    // text cannot be read, 1 when it names no legal move here.
    enum class Parse { Ok, Unreadable, Illegal };
    Parse parse(const std::string &text, uint64_t &move) const;
    // The same for a move given as squares 1..50 (DXP).
    Parse from_squares(int from, int to, const std::vector<int> &captured, uint64_t &move) const;
    // Squares 1..50 of a move, the captured ones in increasing order.
    static void to_squares(uint64_t move, int &from, int &to, std::vector<int> &captured);

    static std::string full_text(uint64_t move);
    std::string short_text(uint64_t move) const; // as the move is played here

    void play(uint64_t move);

  private:
    Pos pos_;
};

} // namespace match
