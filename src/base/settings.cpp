/*
 * Holds settings as texts in one table and converts them into the typed variables the engine
 * reads. init() stores the defaults and converts them; load(), read() and set() change only the
 * table, so the variables follow at the next update() or try_update(). The conversion helpers
 * throw Setting_Error, and the public functions that call them catch it, either returning its
 * message or ending the process through fatal(). Nothing here locks the table or the variables.
 */
#include "base/settings.h"

#include "base/data_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <utility>

namespace settings {

// These stay zero, false or empty until the first conversion, so init() has to run before anything
// reads them.
bool book;
int book_margin;
bool ponder;
int threads;
bool smp;
int tt_entries;
int bb_size;
bool bb;
bool dxp_server;
std::string dxp_host;
int dxp_port;
bool dxp_initiator;
int dxp_time;
int dxp_moves;
int dxp_games;
bool dxp_board;
bool dxp_search;

namespace {

// Ordered byte-wise by name; names nobody reads may be stored too.
std::map<std::string, std::string> table;

// A malformed or missing setting, carrying the message to print.
struct Setting_Error {
  std::string message;
};

[[noreturn]] void fatal(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(1);
}

const std::string& value_of(const std::string& name) {
  auto it = table.find(name);
  if (it == table.end()) throw Setting_Error{"unknown variable: \"" + name + "\""};
  return it->second;
}

bool bool_of(const std::string& name) {
  const std::string& value = value_of(name);
  if (value == "true") return true;
  if (value == "false") return false;
  throw Setting_Error{"not a boolean: variable " + name + " = \"" + value + "\""};
}

int int_of(const std::string& name) { return to_int(value_of(name)); }

// Text without a leading number converts to 0, so it passes a range that contains 0 but is refused
// for dxp-port, whose range starts at 1.
int int_in(const std::string& name, Int_Range range) {
  int n = int_of(name);
  if (n < range.low || n > range.high)
    throw Setting_Error{"out of range: variable " + name + " = \"" + value_of(name) + "\" (" +
                        std::to_string(range.low) + ".." + std::to_string(range.high) + ")"};
  return n;
}

}  // namespace

void init() {
  static const std::pair<const char*, const char*> defaults[] = {
      {"book", "true"},          {"book-margin", "2"},     {"ponder", "false"},
      {"threads", "1"},          {"tt-size", "24"},        {"bb-size", "6"},
      {"dxp-server", "true"},    {"dxp-host", "127.0.0.1"}, {"dxp-port", "27531"},
      {"dxp-initiator", "false"}, {"dxp-time", "5"},        {"dxp-moves", "75"},
      {"dxp-board", "false"},    {"dxp-search", "false"},   {"dxp-games", "0"},
  };
  // Each name that try_update() looks up needs an entry above, or update() ends the process with
  // "unknown variable".
  for (const auto& [name, value] : defaults) set(name, value);
  update();
}

std::optional<std::string> read(std::istream& in) {
  std::string name, equals, value;
  while (in >> name) {
    // Extraction splits at white space: "book = false" is a triple, while "book=false" reads as a
    // single name and the "=" is then missing. A name given twice keeps its last value.
    if (!(in >> equals) || equals != "=" || !(in >> value)) return "invalid INI file";
    set(name, value);
  }
  return std::nullopt;
}

void load(const std::string& file_name) {
  require_data_file(file_name, Max_File_Bytes);
  std::ifstream file(file_name);
  const std::string unreadable = "unable to open file \"" + file_name + "\"";
  if (!file) fatal(unreadable);
  auto error = read(file);
  // A file that opens but cannot be read (a directory, an I/O error) must not
  // pass for an empty one.
  if (file.bad()) fatal(unreadable);
  // Checked after bad(), because a read that breaks off inside a triple also returns this error,
  // though the text itself may be well formed.
  if (error) fatal(*error);
}

std::optional<std::string> try_update() {
  try {
    book = bool_of("book");
    book_margin = int_in("book-margin", Book_Margin_Range);
    ponder = bool_of("ponder");
    // Clamped rather than refused: "0" gives 1 thread and "99" gives 16.
    threads = std::clamp(int_of("threads"), 1, Max_Threads);
    smp = threads > 1;
    // The clamp to 2..30 keeps the shift within a signed int; the default 24 gives 16777216
    // entries.
    tt_entries = 1 << std::clamp(int_of("tt-size"), Min_TT_Size, Max_TT_Size);
    bb_size = int_in("bb-size", BB_Size_Range);
    bb = bb_size > 0;
    dxp_server = bool_of("dxp-server");
    dxp_host = value_of("dxp-host");
    dxp_port = int_in("dxp-port", DXP_Port_Range);
    dxp_initiator = bool_of("dxp-initiator");
    dxp_time = int_in("dxp-time", DXP_Time_Range);
    dxp_moves = int_in("dxp-moves", DXP_Moves_Range);
    dxp_games = int_in("dxp-games", DXP_Games_Range);
    dxp_board = bool_of("dxp-board");
    dxp_search = bool_of("dxp-search");
  } catch (const Setting_Error& error) {
    return error.message;
  }
  return std::nullopt;
}

void update() {
  if (auto error = try_update()) fatal(*error);
}

std::string get(const std::string& name) {
  try {
    return value_of(name);
  } catch (const Setting_Error& error) {
    fatal(error.message);
  }
}

void set(const std::string& name, const std::string& value) { table[name] = value; }

bool get_bool(const std::string& name) {
  try {
    return bool_of(name);
  } catch (const Setting_Error& error) {
    fatal(error.message);
  }
}

// Reads the table text with no range check or clamp: after set("threads", "99") this returns 99,
// while update() sets the variable to 16.
int get_int(const std::string& name) { return to_int(get(name)); }

}  // namespace settings

// Stream extraction: leading white space skipped, optional sign, digits.
// A failed extraction leaves 0; an overflowing one leaves the nearest limit.
int to_int(const std::string& text) {
  std::istringstream in(text);
  int n = 0;
  in >> n;
  return n;
}

double to_real(const std::string& text) {
  std::istringstream in(text);
  double x = 0.0;
  in >> x;
  return x;
}

std::string int_to_string(int n) { return std::to_string(n); }
