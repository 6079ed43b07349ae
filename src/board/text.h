// Position text forms (FEN, the kiv position string, the DXP board string)
// and the tokenizer shared with move notation.
#pragma once

#include <stdexcept>
#include <string>

#include "board/pos.h"

// Malformed text from a person, a front-end or a peer.
struct Bad_Input : std::runtime_error {
  Bad_Input() : std::runtime_error("bad input") {}
};

inline const std::string Start_FEN = "W:W31-50:B1-20";
inline const std::string Start_Kiv = "wbbbbbbbbbbbbbbbbbbbbeeeeeeeeeewwwwwwwwwwwwwwwwwwww";
inline const std::string Start_DXP = "Wzzzzzzzzzzzzzzzzzzzzeeeeeeeeeewwwwwwwwwwwwwwwwwwww";

// A token is a maximal run of decimal digits or any other single character.
class Tokenizer {
 public:
  explicit Tokenizer(std::string text) : text_(std::move(text)) {}
  std::string next_token();
  bool at_end() const { return pos_ >= int(text_.size()); }
  // The next character, or '\0' at the end (the position then stays put).
  char get_char() { return at_end() ? '\0' : text_[pos_++]; }
  void unget() { if (pos_ > 0) --pos_; }

 private:
  std::string text_;
  int pos_ = 0;
};

bool is_number(const std::string& s);

Board fen_read(const std::string& text);
std::string fen_write(const Board& board);
Board kiv_pos_read(const std::string& text);
Board dxp_board_read(const std::string& text);
std::string dxp_board_write(const Board& board);
