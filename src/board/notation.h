// Move text: the full and the short written forms, and the two readers.
#pragma once

#include <string>

#include "board/move.h"
#include "board/pos.h"

std::string square_to_string(int b);
bool is_square_text(const std::string& token);
int parse_square(const std::string& token);  // the square bit; Bad_Input if not 1..50
int parse_square(int number);

std::string move_to_string(Move m);
std::string move_to_short(Move m, const Board& pos);
// The full form read literally; legality is left to the caller.
Move parse_move(const std::string& text);
// Resolves a possibly abbreviated capture; Move_None when none or several fit.
Move parse_move_in(const std::string& text, const Board& pos);
// A move of a game record: parse_move_in, which must find a legal move;
// std::runtime_error naming the move and the position otherwise.
Move parse_game_move(const std::string& text, const Board& pos);
bool is_legal(Move m, const Board& pos);
