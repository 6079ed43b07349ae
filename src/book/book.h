// Opening book: a tree of positions from the initial position, read from
// data/book, with negamax-backed scores and a weighted random choice among the
// best-scored moves.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "board/move.h"
#include "board/pos.h"

// Slots of the book table: positions are kept by the low bits of their key.
inline constexpr int Book_Bits = 20;

// The longest book line the reader follows, in plies; deeper files are refused.
inline constexpr int Book_Max_Ply = 200;

// A full table of 2 ^ Book_Bits positions takes some ten MiB of text.
inline constexpr std::uintmax_t Max_Book_File_Bytes = std::uintmax_t{256} << 20;

// Prints "init book", reads data/book and backs up its scores. A missing or
// malformed file, or one that is not a regular file of at most
// Max_Book_File_Bytes, ends the process with a message and exit code 1.
void book_init();

// Replaces the book with the tree read from the stream, walked from root (the
// initial position for data/book), in a table of 2 ^ table_bits slots.
// Returns the error message if the text is malformed or does not fit the
// table; the book is then empty.
std::optional<std::string> book_read(std::istream& in, const Board& root,
                                     int table_bits = Book_Bits);

// A move for the position chosen among the book moves whose score lies within
// margin of the best one, or Move_None when the position is not an inner node
// of the book.
Move book_move(const Pos& pos, int margin);
