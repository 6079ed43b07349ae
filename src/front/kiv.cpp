#include "front/kiv.h"

#include <iostream>
#include <sstream>
#include <string>

#include "base/exit.h"
#include "base/input.h"
#include "base/settings.h"
#include "board/gen.h"
#include "board/notation.h"
#include "board/pos.h"
#include "board/text.h"
#include "front/engine.h"
#include "search/driver.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

struct Kiv_State {
  Pos pos;
  bool loaded = false;  // "init" has loaded the engine's data
};

void reply(const std::string& line) { std::cout << line << std::endl; }

void load(Kiv_State& state) {
  settings::update();
  load_engine_data();
  state.loaded = true;
  reply("ready");
}

// "go", "ponder" and "analyse". A search needs the weights, the table and
// the bitbases, so a search before "init" loads them first; a position
// without a legal move has nothing to search.
void search_command(Kiv_State& state, bool play, bool ponder) {
  if (!state.loaded) load(state);
  List legal;
  gen_moves(legal, state.pos);
  if (legal.size() == 0) {
    reply("error no legal move");
    return;
  }

  search_input.move = play;
  search_input.book = play;
  search_input.input = true;
  search_input.output = Print_Kiv;
  // Every search command says whether it ponders: the request otherwise
  // lasts over a game, and a "go" after a "ponder" would ponder on past its clock.
  search_input.ponder = ponder;
  search(state.pos);

  Move best = search_output.move;
  if (best == Move_None) {  // nothing to report rather than a meaningless word
    reply("error no move");
    return;
  }
  std::string line = "move ";
  line += move_to_string(best);
  if (play) {
    Move answer = search_output.answer;
    if (answer == Move_None) {
      Pos after;
      after.copy_from(state.pos);
      after.play(best);
      answer = quick_move(after);
    }
    if (answer != Move_None) {
      line += ' ';
      line += move_to_string(answer);
    }
  }
  reply(line);
}

}  // namespace

void kiv_loop() {
  load_settings_file();
  static Kiv_State state;  // large: the position carries its key history
  state.pos.init_fen(Start_FEN);
  Search_Input::init();

  std::string line;
  while (input.get_line(line)) {
    std::istringstream words(line);
    std::string command, a, b, c;
    words >> command;

    if (command == "kiv") {
      std::cout << "name " << Engine_Name << "\nauthor " << Engine_Author << "\ncountry "
                << Engine_Country << "\nwait" << std::endl;
    } else if (command == "init") {
      load(state);
    } else if (command == "set") {
      if (words >> a) {
        words >> b;
        settings::set(a, b);
      }
    } else if (command == "new") {
      tt.clear();
    } else if (command == "start") {
      state.pos.init_fen(Start_FEN);
      Search_Input::init();
    } else if (command == "pos") {
      words >> a;
      try {
        Board board = kiv_pos_read(a);
        state.pos.init(board);
      } catch (const Bad_Input&) {
        reply("error bad position");
      }
      Search_Input::init();
    } else if (command == "move") {
      words >> a;
      Move move;
      try {
        move = parse_move(a);
      } catch (const Bad_Input&) {
        reply("error bad move");
        continue;
      }
      if (is_legal(move, state.pos))
        state.pos.play(move);
      else
        reply("error illegal move");
    } else if (command == "level") {
      words >> a >> b >> c;
      search_input.level = true;
      search_input.moves = to_int(a);
      search_input.time = to_int(b) / 1000.0;
      search_input.inc = to_int(c) / 1000.0;
    } else if (command == "time") {
      words >> a;
      search_input.level = false;
      search_input.time = to_int(a) / 1000.0;
    } else if (command == "depth") {
      words >> a;
      search_input.depth = to_int(a);
    } else if (command == "go") {
      search_command(state, true, false);
    } else if (command == "ponder") {
      search_command(state, true, true);
    } else if (command == "analyse") {
      search_command(state, false, false);
    } else if (command == "ping") {
      reply("pong");
    } else if (command == "quit") {
      exit_process(0);
    }
    // "stop", "ponder-hit", unknown words and empty lines: nothing to do.
  }
  exit_process(0);
}
