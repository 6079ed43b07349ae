#include "dxp/loop.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "base/exit.h"
#include "base/settings.h"
#include "bitbase/probe.h"
#include "board/notation.h"
#include "board/text.h"
#include "dxp/connection.h"
#include "dxp/message.h"
#include "front/engine.h"
#include "front/game.h"
#include "search/driver.h"
#include "search/records.h"

namespace {

// The match, alive for the whole process.
struct Match {
  Game game;
  bool game_started = false;  // the record holds a game (in progress or over)
  bool in_game = false;       // a game is being played
  int our_side = White;
  std::string opponent = "Opponent";
  double game_time = 0;  // seconds per side for the time period
  int game_moves = 0;    // moves per period, also the move limit of a game
  Board next_start;
  int games = 0;
  int total = 0;  // sum of the finished games' results from our view
};

Match match;

void send(char type, const DXP_Message& message) { dxp_send(dxp_format(type, message)); }

// Text of a peer's message fit for one line of the error stream.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void print_chat(const std::string& text) {
  std::string shown = text;
  for (char& c : shown)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';  // no terminal control codes
  std::cout << "chat: " << shown << "\n";
  if (settings::dxp_board) std::cout << "\n";
  std::cout << std::flush;
}

void record_result(int r) {
  if (r == 2 || r == -2) r = 0;  // an unknown result counts as a draw
  match.games += 1;
  match.total += r;
  char line[80];
  std::snprintf(line, sizeof line, "%s  games %3d  score %+5.2f\n", bb_result_name(r), match.games,
                double(match.total) / match.games);
  std::cout << line;
  if (settings::dxp_board) std::cout << "\n";
  std::cout << std::flush;
  match.in_game = false;
}

// The result r from our view, -1 .. 1, or -2 when unknown, as a GAMEEND reason.
char reason_of(int r) { return r == -2 ? '0' : char('2' + r); }

void send_game_end(char reason, char stop) {
  DXP_Message end;
  end.reason = reason;
  end.stop = stop;
  send(DXP_Game_End, end);
}

void print_game_end(const std::string& text) {
  std::cout << "game ended (" << text << ")\n";
  if (settings::dxp_board) std::cout << "\n";
  std::cout << std::flush;
}

// The game has reached its move limit or the record's capacity: the
// bitbases decide it when they can, otherwise its result stays unknown.
void end_at_move_limit() {
  const Game& game = match.game;
  std::string text = std::to_string(game.ply() / 2) + " moves played";
  int r = -2;
  if (game.is_end(true)) {
    r = game.result(true) * (match.our_side == White ? 1 : -1);
    text += std::string(", bitbase ") + bb_result_name(r);
  } else {
    text += ", unknown result, counted as a draw";
  }
  print_game_end(text);
  send_game_end(reason_of(r), '0');
  DXP_Message chat;
  chat.text = "game ended (" + text + ")";
  send(DXP_Chat, chat);
  print_chat(chat.text);
  record_result(r);
}

bool move_limit_reached(const Game& game) {
  return (match.game_moves != 0 && game.ply() >= 2 * match.game_moves) || game.is_full();
}

DXP_Message move_message(Move m, double seconds) {
  DXP_Message message;
  message.move_time = seconds;
  message.from = bit_to_square[move_from(m)] + 1;
  message.to = bit_to_square[move_to(m)] + 1;
  for (Bit c = move_captured(m); c != 0; c = remove_lowest(c))
    message.captured[message.captured_count++] = bit_to_square[lowest_bit(c)] + 1;
  return message;
}

// Runs after every event that may give us the move.
void dxp_turn() {
  Game& game = match.game;
  if (!match.in_game || game.pos().turn != match.our_side) return;

  if (game.is_end(false)) {
    int r = game.result(false) * (match.our_side == White ? 1 : -1);
    print_game_end(bb_result_name(r));
    send_game_end(reason_of(r), '0');
    record_result(r);
    return;
  }
  if (move_limit_reached(game)) {
    end_at_move_limit();
    return;
  }

  search_input.init();
  search_input.move = true;
  search_input.book = true;
  search_input.level = true;
  search_input.moves = game.moves_left();
  search_input.time = game.time(game.pos().turn);
  search_input.inc = game.inc();
  search_input.input = false;
  search_input.output = settings::dxp_search ? Print_Terminal : Print_None;
  search_input.requester_gone = dxp_peer_gone;
  search(game.pos());
  if (dxp_peer_gone()) dxp_end_closed();  // no one left to send the move to
  const Move m = search_output.move;
  const int score = search_output.score;
  const double seconds = search_output.elapsed();
  if (m == Move_None) {
    std::cerr << "search found no move" << std::endl;
    exit_process(1);
  }

  const std::string text = move_to_short(m, game.pos());
  send(DXP_Move, move_message(m, seconds));  // formatted before the record changes
  game.add_move(m, seconds);
  if (settings::dxp_board) {
    print_position(game.pos());
    char line[160];
    std::snprintf(line, sizeof line, "%s plays %s (%+.2f)\n", Engine_Name.c_str(), text.c_str(),
                  score / 100.0);
    std::cout << line << "\n" << std::flush;
  }
}

void send_game_request() {
  DXP_Message request;
  request.version = 1;
  request.name = Engine_Name;
  request.colour = match.our_side == White ? 'Z' : 'W';
  request.time = match.game_time / 60;
  request.moves = match.game_moves;
  const std::string board = dxp_board_write(match.next_start);
  if (board == Start_DXP) {
    request.start = 'A';
  } else {
    request.start = 'B';
    request.start_colour = board[0];
    request.start_board = board.substr(1);
  }
  send(DXP_Game_Request, request);
}

void start_game() {
  match.game.init(fen_write(match.next_start), match.game_moves, match.game_time, 0);
  match.game_started = true;
  match.in_game = true;
  dxp_turn();
}

void send_accept(char code) {
  DXP_Message accept;
  accept.name = Engine_Name;
  accept.code = code;
  send(DXP_Game_Accept, accept);
}

void on_game_request(const DXP_Message& m) {
  if (m.version >= 2) {
    send_accept('1');
    return;
  }
  Board start;
  try {
    start = dxp_board_read(m.start == 'A' ? Start_DXP : m.start_colour + m.start_board);
  } catch (const Bad_Input&) {
    std::cerr << "GAMEREQ with a bad starting position declined" << std::endl;
    send_accept('2');
    return;
  }
  if (m.time < 0 || m.moves < 0) {
    std::cerr << "GAMEREQ with a negative time or number of moves declined" << std::endl;
    send_accept('2');
    return;
  }
  if (m.colour != 'W' && m.colour != 'Z') {
    std::cerr << "GAMEREQ with a colour other than W or Z declined" << std::endl;
    send_accept('2');
    return;
  }
  match.opponent = m.name;
  match.our_side = m.colour == 'W' ? White : Black;
  match.game_time = m.time * 60;
  match.game_moves = m.moves;
  match.next_start = start;
  send_accept('0');
  start_game();
}

// The peer's move as a move word. Squares 1-6 can never be captured, and a
// captured set over them would change the origin field of the word.
Move peer_move(const DXP_Message& m) {
  Bit captured = 0;
  for (int i = 0; i < m.captured_count; ++i) {
    int b = square_to_bit[m.captured[i] - 1];
    if (b < 12) throw Bad_Input();
    captured |= bit(b);
  }
  return make_move(square_to_bit[m.from - 1], square_to_bit[m.to - 1], captured);
}

void on_move(const DXP_Message& m) {
  Game& game = match.game;
  const Move mv = peer_move(m);
  if (game.is_full()) {  // no room for the move: the game ends as at its move limit
    if (match.in_game) end_at_move_limit();
    return;
  }
  const std::string text = move_to_short(mv, game.pos());
  game.add_move(mv, m.move_time);  // an illegal move ends the process here
  if (settings::dxp_board) {
    print_position(game.pos());
    std::cout << match.opponent << " plays " << text << std::endl;
  }
  dxp_turn();
}

// The initiator has played the games the setting dxp-games asks for: it
// says so in a chat that repeats the last score line, asks for no more
// games, and ends the process.
void end_match() {
  char text[80];
  std::snprintf(text, sizeof text, "match over: games %d, score %+.2f", match.games,
                double(match.total) / match.games);
  DXP_Message chat;
  chat.text = text;
  send(DXP_Chat, chat);
  print_chat(chat.text);
  send_game_end('0', '1');
  exit_process(0);
}

void on_game_end(const DXP_Message& m) {
  if (match.in_game) {
    send_game_end('0', m.stop);
    // The sender's view turned to ours; any other reason is unknown.
    int r = m.reason == '1' ? 1 : m.reason == '3' ? -1 : m.reason == '2' ? 0 : 2;
    record_result(r);
  }
  if (m.stop == '1') exit_process(0);
  if (settings::dxp_initiator && settings::dxp_games > 0 && match.games >= settings::dxp_games) end_match();
  if (settings::dxp_initiator) {
    match.our_side ^= 1;
    match.next_start = dxp_board_read(Start_DXP);
    send_game_request();
  }
}

void on_back_request(const DXP_Message& m) {
  if (m.colour != 'W' && m.colour != 'Z') {
    std::cerr << "BACKREQ with a colour other than W or Z refused" << std::endl;
    DXP_Message refuse;
    refuse.code = '2';
    send(DXP_Back_Accept, refuse);
    return;
  }
  const int ply = 2 * m.move_number + (m.colour != 'W' ? 1 : 0);
  if (m.move_number < 0 || ply > match.game.size()) {
    std::cerr << "BACKREQ to ply " << ply << " beyond the " << match.game.size()
              << " stored moves refused" << std::endl;
    DXP_Message refuse;
    refuse.code = '2';
    send(DXP_Back_Accept, refuse);
    return;
  }
  DXP_Message accept;
  accept.code = '0';
  send(DXP_Back_Accept, accept);
  match.game.go_to(ply);
  match.in_game = true;
  dxp_turn();
}

const char* type_name(char type) {
  switch (type) {
    case DXP_Game_Request: return "GAMEREQ";
    case DXP_Game_Accept: return "GAMEACC";
    case DXP_Move: return "MOVE";
    case DXP_Game_End: return "GAMEEND";
    case DXP_Chat: return "CHAT";
    case DXP_Back_Request: return "BACKREQ";
    case DXP_Back_Accept: return "BACKACC";
    default: return "message";
  }
}

void handle(const DXP_Message& m) {
  const bool needs_game = m.type == DXP_Move || m.type == DXP_Back_Request || m.type == DXP_Game_End;
  if (needs_game && !match.game_started) {
    std::cerr << type_name(m.type) << " before any game ignored" << std::endl;
    if (m.type == DXP_Game_End && m.stop == '1') exit_process(0);  // the peer wants no games at all
    return;
  }
  switch (m.type) {
    case DXP_Game_Request: on_game_request(m); break;
    case DXP_Game_Accept:
      if (m.code == '0') {
        match.opponent = m.name;
        start_game();
      }
      break;
    case DXP_Move: on_move(m); break;
    case DXP_Game_End: on_game_end(m); break;
    case DXP_Chat: print_chat(m.text); break;
    case DXP_Back_Request: on_back_request(m); break;
    case DXP_Back_Accept: break;
  }
}

}  // namespace

void dxp_loop() {
  dxp_connect();
  match.game_time = settings::dxp_time * 60.0;
  match.game_moves = settings::dxp_moves;
  match.next_start = dxp_board_read(Start_DXP);
  try {
    if (settings::dxp_initiator) {
      match.our_side = White;
      send_game_request();
    }
  } catch (const Bad_Output& e) {
    std::cerr << "GAMEREQ not sent: " << e.what() << std::endl;
  }
  for (;;) {
    const std::string text = dxp_receive();
    try {
      handle(dxp_parse(text));
    } catch (const Bad_Input&) {
      std::cerr << "malformed " << type_name(text.empty() ? 0 : text[0]) << " ignored: \""
                << printable(text) << "\"" << std::endl;
    } catch (const Bad_Output& e) {
      std::cerr << "reply to " << type_name(text[0]) << " not sent: " << e.what() << std::endl;
    }
  }
}
