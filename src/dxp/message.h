// DamExchange messages: the record of a parsed message, and the fixed-width
// text of each of the seven message types.
#pragma once

#include <stdexcept>
#include <string>

// A field that does not fit its fixed width (or an unknown message type).
struct Bad_Output : std::runtime_error {
  explicit Bad_Output(const std::string& what) : std::runtime_error(what) {}
};

// Message type characters.
inline constexpr char DXP_Game_Request = 'R';
inline constexpr char DXP_Game_Accept = 'A';
inline constexpr char DXP_Move = 'M';
inline constexpr char DXP_Game_End = 'E';
inline constexpr char DXP_Chat = 'C';
inline constexpr char DXP_Back_Request = 'B';
inline constexpr char DXP_Back_Accept = 'K';

// The name field is this wide; shorter names are padded with spaces.
inline constexpr int DXP_Name_Width = 32;
// No side ever has more pieces than this to lose in one capture.
inline constexpr int DXP_Max_Captured = 20;

// One record for all types; only the fields of the message's type matter.
struct DXP_Message {
  char type = 0;
  int version = 0;          // GAMEREQ
  std::string name;         // GAMEREQ, GAMEACC
  char colour = 'W';        // GAMEREQ: the follower's colour; BACKREQ: side to move
  double time = 0;          // GAMEREQ: minutes (rounded when written)
  int moves = 0;            // GAMEREQ
  char start = 'A';         // GAMEREQ: 'A' standard start, 'B' position follows
  char start_colour = 'W';  // GAMEREQ with 'B'
  std::string start_board;  // GAMEREQ with 'B': 50 characters
  char code = '0';          // GAMEACC, BACKACC
  double move_time = 0;     // MOVE: seconds (rounded when written)
  int from = 0, to = 0;     // MOVE: square numbers 1..50
  int captured_count = 0;   // MOVE
  int captured[DXP_Max_Captured] = {};  // MOVE: square numbers
  char reason = '0';        // GAMEEND
  char stop = '0';          // GAMEEND
  std::string text;         // CHAT
  int move_number = 0;      // BACKREQ
};

// The message text of the given type; Bad_Output if a number is negative or
// too wide for its field, a start board is not 50 characters, or the type is
// unknown.
std::string dxp_format(char type, const DXP_Message& message);

// Parses a message text; Bad_Input if it is empty, of unknown type, short of
// a field, followed by extra characters, has a numeric field that holds no
// number, a start character other than 'A' or 'B', or a MOVE with squares
// outside 1..50 or more than 20 captured pieces.
DXP_Message dxp_parse(const std::string& text);
