/*
 * Wraps the engine's position type so that moves and results can be judged by the rules.
 * init_rules must run first, as it builds the tables and decides whether bitbase verdicts are
 * available. Moves arrive as text or as square numbers, are turned into the engine's packed form
 * and tested for legality against pos_, and play then advances that position. Both verdicts are
 * given from White's view, with 2 meaning undecided.
 */
#include "rules.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "base/settings.h"
#include "bitbase/file.h"
#include "bitbase/probe.h"
#include "board/notation.h"
#include "board/text.h"
#include "front/engine.h"

namespace match {

namespace {

// Set only after bb_init returns; until then bitbase_verdict answers 2 without probing.
bool bitbases_loaded = false;

} // namespace

void init_rules(int bitbase_pieces) {
    build_tables();
    if (bitbase_pieces > 0) {
        if (!std::filesystem::is_directory(BB_Dir))
            throw std::invalid_argument("no bitbase directory " + BB_Dir + " here for --bitbases");
        // The size has to be in the settings, and applied by update, before bb_init runs.
        settings::set("bb-size", std::to_string(bitbase_pieces));
        settings::update();
        bb_init();
        bitbases_loaded = true;
    }
}

Game_Board::Game_Board() { pos_.init_fen(Start_FEN); }

bool Game_Board::set_fen(const std::string &fen) {
    try {
        // Parsed into a separate Board first, so a throw from fen_read leaves pos_ as it was.
        const Board b = fen_read(fen);
        pos_.init(b);
        return true;
    } catch (const Bad_Input &) {
        return false;
    }
}

std::string Game_Board::fen() const { return fen_write(pos_); }

std::string Game_Board::kiv_string() const {
    // One letter for the side to move, then squares 1 to 50 in order, which makes 51 characters.
    std::string s(1, pos_.turn == White ? 'w' : 'b');
    for (int sq = 0; sq < 50; ++sq) {
        static const char code[] = "wWbBe"; // by Piece: men and kings of each colour, then empty
        s += code[pos_.piece_on(square_to_bit[sq])];
    }
    return s;
}

std::string Game_Board::dxp_string() const { return dxp_board_write(pos_); }

// Compares only the Board part of pos_, so the move history does not count.
bool Game_Board::is_standard_start() const { return static_cast<const Board &>(pos_) == fen_read(Start_FEN); }

int Game_Board::turn() const { return pos_.turn; }

// The blocked side is tested first, so having no move loses even where a draw rule would also
// apply.
int Game_Board::rules_verdict(std::string *why) const {
    auto say = [&](const char *text) {
        if (why) *why = text;
    };
    if (!pos_.can_move(pos_.turn)) {
        say(pos_.turn == White ? "White cannot move" : "Black cannot move");
        return pos_.turn == White ? -1 : 1;
    }
    // Counted in single moves of either side: 50 of them are 25 each.
    if (pos_.reversible >= 50) {
        say("25 king moves each without a capture");
        return 0;
    }
    if (pos_.is_draw(3)) {
        say("threefold repetition");
        return 0;
    }
    return 2;
}

int Game_Board::bitbase_verdict() const {
    if (!bitbases_loaded || !bb_pos_ok(pos_)) return 2;
    // The probe answers for the side to move; a win with Black to move therefore becomes -1.
    const int for_white = pos_.turn == White ? 1 : -1;
    switch (bb_probe(pos_)) {
    case BB_Win:
        return for_white;
    case BB_Loss:
        return -for_white;
    case BB_Draw:
        return 0;
    default:
        return 2;
    }
}

// On Illegal, `move` may still hold the rejected move, so callers must go by the return value.
Game_Board::Parse Game_Board::parse(const std::string &text, uint64_t &move) const {
    try {
        move = parse_move(text);
    } catch (const Bad_Input &) {
        return Parse::Unreadable;
    }
    if (is_legal(move, pos_)) return Parse::Ok;
    // A capture written without (all of) its captured squares: take it when
    // exactly one legal capture fits.
    try {
        // Move_None and an illegal reading both fall through to Illegal, as does a Bad_Input
        // thrown here.
        const Move m = parse_move_in(text, pos_);
        if (m != Move_None && is_legal(m, pos_)) {
            move = m;
            return Parse::Ok;
        }
    } catch (const Bad_Input &) {
    }
    return Parse::Illegal;
}

Game_Board::Parse Game_Board::from_squares(int from, int to, const std::vector<int> &captured,
                                           uint64_t &move) const {
    auto on_board = [](int sq) { return sq >= 1 && sq <= 50; };
    if (!on_board(from) || !on_board(to)) return Parse::Unreadable;
    // Captured squares are gathered as a set of bits, so their order and any duplicates make no
    // difference. Outside numbers start at 1 and the table at 0: square 50 is entry 49.
    Bit taken = 0;
    for (int sq : captured) {
        if (!on_board(sq)) return Parse::Unreadable;
        taken |= bit(square_to_bit[sq - 1]);
    }
    move = make_move(square_to_bit[from - 1], square_to_bit[to - 1], taken);
    return is_legal(move, pos_) ? Parse::Ok : Parse::Illegal;
}

void Game_Board::to_squares(uint64_t move, int &from, int &to, std::vector<int> &captured) {
    from = bit_to_square[move_from(move)] + 1;
    to = bit_to_square[move_to(move)] + 1;
    captured.clear();
    for (Bit c = move_captured(move); c; c = remove_lowest(c))
        captured.push_back(bit_to_square[lowest_bit(c)] + 1);
}

std::string Game_Board::full_text(uint64_t move) { return move_to_string(move); }

std::string Game_Board::short_text(uint64_t move) const { return move_to_short(move, pos_); }

// Makes no legality check of its own; pass a move for which parse or from_squares returned Ok.
void Game_Board::play(uint64_t move) { pos_.play(move); }

} // namespace match
