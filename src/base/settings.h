// Named engine settings: a table of texts (defaults, then the settings file,
// then changes at run time) and the typed variables the engine actually reads.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace settings {

// Search threads: the thread table of the search has this many entries.
inline constexpr int Max_Threads = 16;

// Transposition-table size as a power of two: at least one bucket of four
// entries, and an entry count that fits a signed 32-bit integer.
inline constexpr int Min_TT_Size = 2;
inline constexpr int Max_TT_Size = 30;

// The other integer settings take a value within their range; a value outside
// is refused by update() like a malformed boolean.
struct Int_Range {
  int low, high;
};
// Book scores are 16-bit, so a margin of 65535 already admits every move.
inline constexpr Int_Range Book_Margin_Range{0, 65535};
// The bitbases hold positions of up to six pieces.
inline constexpr Int_Range BB_Size_Range{0, 6};
inline constexpr Int_Range DXP_Port_Range{1, 65535};
// A DXP game request carries minutes and moves in three digits each.
inline constexpr Int_Range DXP_Time_Range{0, 999};
inline constexpr Int_Range DXP_Moves_Range{0, 999};
inline constexpr Int_Range DXP_Games_Range{0, 1000000};

// Typed variables, written only by update().
extern bool book;
extern int book_margin;  // within Book_Margin_Range, and so on below
extern bool ponder;
extern int threads;     // 1 .. Max_Threads
extern bool smp;        // threads > 1
extern int tt_entries;  // 2 ^ tt-size, tt-size within Min_TT_Size .. Max_TT_Size
extern int bb_size;
extern bool bb;         // bb_size > 0
extern bool dxp_server;
extern std::string dxp_host;
extern int dxp_port;
extern bool dxp_initiator;
extern int dxp_time;
extern int dxp_moves;
extern int dxp_games;  // games the initiator proposes, 0 for no limit
extern bool dxp_board;
extern bool dxp_search;

// Stores the built-in defaults, then update().
void init();

// A settings file is a few dozen short lines; a larger file is refused.
inline constexpr std::uintmax_t Max_File_Bytes = 1 << 20;

// Reads a settings file into the table; a missing file, one that is not a
// regular file of at most Max_File_Bytes, or a malformed one ends the process
// with a message on standard error and exit code 1.
void load(const std::string& file_name);

// Reads name "=" value triples from a stream into the table. Returns the
// error message if the text is malformed; triples before the fault are kept.
std::optional<std::string> read(std::istream& in);

// Converts the table into the typed variables; a malformed value ends the
// process with its message and exit code 1.
void update();

// As update(), but returns the message of the first malformed value instead
// of ending the process; variables before it are already set.
std::optional<std::string> try_update();

// The value of a setting; an unknown name ends the process.
std::string get(const std::string& name);
// Stores a value, adding the name if absent. Neither name nor value is checked.
void set(const std::string& name, const std::string& value);
// "true" or "false"; any other value ends the process.
bool get_bool(const std::string& name);
int get_int(const std::string& name);

}  // namespace settings

// Text conversions shared by the command readers. A text that does not start
// with a number (after white space) gives 0; anything after the number is
// ignored; an integer too large for int gives the nearest limit.
int to_int(const std::string& text);
double to_real(const std::string& text);
std::string int_to_string(int n);
