/*
 * Runs the interactive game: each pass of the loop gets a move from the search or from the typed
 * line, plays it and shows the board. read_command carries out commands itself and returns
 * Move_None for them, which sends the loop round again with the changed state. computer_ decides
 * who supplies the next move, and hand_over resets it whenever the position is replaced or the
 * cursor moves.
 */
#include "front/terminal.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "base/exit.h"
#include "base/input.h"
#include "base/settings.h"
#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "search/driver.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

const char* const Help_Text =
    "(0) human players\n"
    "(1) human vs. computer\n"
    "(2) computer players\n"
    "(b)oard\n"
    "(g)o\n"
    "(h)elp\n"
    "(n)ew game\n"
    "(q)uit\n"
    "(r)edo\n"
    "(r)edo (a)ll\n"
    "(u)ndo\n"
    "(u)ndo (a)ll\n"
    "\n"
    "depth <n>\n"
    "fen <s>\n"
    "time <n>\n"
    "\n"
    "moves: 32-28; captures with x: 27x18, or 27x18x22 naming a captured square\n"
    "(needed only when two captures share their first and last squares);\n"
    "an empty line plays the only legal move\n"
    "board: O white man, @ white king, * black man, # black king, - empty square;\n"
    "the numbers beside it are the squares\n"
    "\n";

// A depth from 1 to 99, or a time above 0 seconds, read strictly.
bool read_depth(const std::string& text, int& depth) {
  // The two-character limit caps the value at 99 before it is converted.
  if (!is_number(text) || text.size() > 2 || to_int(text) < 1) return false;
  depth = to_int(text);
  return true;
}

bool read_seconds(const std::string& text, double& seconds) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  // stod accepts "nan" and "inf": the negated test refuses nan, for which both comparisons are
  // false, and the upper bound refuses inf. The caller's value changes only on success, so a bad
  // entry keeps the old time.
  if (used != text.size() || !(value > 0 && value < 1e6)) return false;
  seconds = value;
  return true;
}

// For a capture typed with "-": the same squares joined with "x", if that
// is a legal capture here.
std::string capture_hint(std::string word, const Pos& pos) {
  // Typing "27-18" where 27x18 is legal yields the hint; a word that fails to parse or is illegal
  // either way yields an empty string.
  if (word.find('-') == std::string::npos) return "";
  std::replace(word.begin(), word.end(), '-', 'x');
  try {
    const Move move = parse_move_in(word, pos);
    if (is_legal(move, pos)) return " (captures are written with x: " + word + ")";
  } catch (const Bad_Input&) {
  }
  return "";
}

}  // namespace

void Terminal::run() {
  // new_game asks the current position whose turn it is, so a position must be set up before it is
  // called.
  game_.init(Start_FEN);
  new_game(Start_FEN);

  while (true) {
    const Pos& pos = game_.pos();
    bool engine_side = computer_[pos.turn];
    Move move = Move_None;
    // With the game over or the record full there is nothing to search for, so the prompt takes
    // over even on the engine's turn.
    if (engine_side && !pos.is_over() && !game_.is_full()) {
      Search_Input::init();
      search_input.depth = depth_;
      search_input.time = time_;
      search_input.level = false;
      search_input.input = true;
      search_input.output = Print_Terminal;
      search(pos);
      move = search_output.move;
    }
    // A search that gives no move hands the turn to the prompt instead of
    // searching again and again.
    if (move == Move_None) move = read_command();
    if (move == Move_None) continue;

    // pos refers to the game's live position, so the text has to be made before add_move changes
    // it.
    std::string text = move_to_short(move, pos);
    if (!game_.add_move(move, 0)) {
      std::cout << "game record full: no more moves\n" << std::endl;
      continue;
    }
    print_position(game_.pos());
    if (engine_side) std::cout << "I play " << text << "\n" << std::endl;
    // A line typed while the engine plays both sides (or the end of input)
    // ends the self-play after this move: the person takes the side to move
    // and the line is read as a command.
    if (computer_[White] && computer_[Black] && input.has_line()) computer_[game_.pos().turn] = false;
  }
}

Move Terminal::read_command() {
  std::cout << "> " << std::flush;
  std::string line;
  if (!input.get_line(line)) exit_process(0);
  std::cout << std::endl;

  std::istringstream words(line);
  std::string word, arg;
  words >> word;
  const Pos& pos = game_.pos();
  int side = pos.turn;

  if (word.empty()) {
    List list;
    gen_moves(list, pos);
    // With no legal move or several, an empty line does nothing and the prompt comes back.
    if (list.size() == 1) return list.move(0);
  } else if (word == "0") {
    computer_[White] = computer_[Black] = false;
  } else if (word == "1") {
    computer_[side] = false;
    computer_[side ^ 1] = true;
  } else if (word == "2") {
    computer_[White] = computer_[Black] = true;
  } else if (word == "b") {
    print_position(pos);
  } else if (word == "depth") {
    words >> arg;
    if (!read_depth(arg, depth_)) std::cout << "depth wants a whole number of plies from 1 to 99\n" << std::endl;
  } else if (word == "fen") {
    words >> arg;
    try {
      // Called only for its exception: a malformed FEN is refused here, before new_game replaces
      // the current game.
      fen_read(arg);
    } catch (const Bad_Input&) {
      std::cout << "bad FEN\n" << std::endl;
      return Move_None;
    }
    new_game(arg);
  } else if (word == "g") {
    // The engine takes the side to move, so the next pass of the loop starts a search at once.
    computer_[side] = true;
    computer_[side ^ 1] = false;
  } else if (word == "h" || word == "help") {
    std::cout << Help_Text << std::flush;
  } else if (word == "n") {
    new_game(Start_FEN);
  } else if (word == "q" || word == "quit" || word == "exit") {
    exit_process(0);
  } else if (word == "r") {
    // No bounds test is needed here: set_ply ignores a step past either end of the record.
    set_ply(game_.ply() + 1);
  } else if (word == "ra") {
    set_ply(game_.size());
  } else if (word == "time") {
    words >> arg;
    if (!read_seconds(arg, time_)) std::cout << "time wants a number of seconds above 0\n" << std::endl;
  } else if (word == "u") {
    set_ply(game_.ply() - 1);
  } else if (word == "ua") {
    set_ply(0);
  } else {
    Move move;
    try {
      move = parse_move_in(word, pos);
    } catch (const Bad_Input&) {
      std::cout << "???\n" << std::endl;
      return Move_None;
    }
    if (!is_legal(move, pos)) {
      std::cout << "illegal move" << capture_hint(word, pos) << "\n" << std::endl;
      return Move_None;
    }
    return move;
  }
  return Move_None;
}

void Terminal::new_game(const std::string& fen) {
  // Read before init, which may change the side to move and with it which side is waiting.
  bool keep = computer_[game_.pos().turn ^ 1];
  game_.init(fen);
  print_position(game_.pos());
  hand_over(keep);
  tt.clear();
}

void Terminal::set_ply(int n) {
  if (n < 0 || n > game_.size() || n == game_.ply()) return;
  bool keep = computer_[game_.pos().turn ^ 1];
  game_.go_to(n);
  print_position(game_.pos());
  hand_over(keep);
}

// Giving the person the move stops the engine from at once replaying a move just undone. If the
// person has White and the engine Black, undoing one ply with White to move leaves Black to move:
// the person now has Black and the engine White. With two human players the flag is false and both
// sides stay human.
void Terminal::hand_over(bool engine_had_waiting_side) {
  int side = game_.pos().turn;
  computer_[side] = false;
  computer_[side ^ 1] = engine_had_waiting_side;
}
