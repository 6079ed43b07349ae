/*
 * Reads and writes positions as text. fen_read works on tokens, while the other two readers share
 * read_square_string and differ only in their letters. All three place their pieces through
 * Board_Builder, so the same checks apply to each, and any fault leaves as Bad_Input before a
 * Board is returned. The writers go the other way, asking Board::piece_on for each square in turn.
 */
#include "board/text.h"

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "W:W31-50" comes out as W, :, W, 31, -, 50. Spaces are not skipped but are tokens themselves,
// and an empty token means the end of the text.
std::string Tokenizer::next_token() {
  if (at_end()) return "";
  std::string token(1, text_[pos_++]);
  if (is_digit(token[0]))
    while (!at_end() && is_digit(text_[pos_])) token += text_[pos_++];
  return token;
}

bool is_number(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// The value of a square number token 1..50, or 0 when it is not one.
static int square_number(const std::string& token) {
  if (!is_number(token)) return 0;
  int value = 0;
  for (char c : token) {
    value = value * 10 + (c - '0');
    // Stopping at the first value above 50 keeps a long run of digits from overflowing the int.
    if (value > 50) return 0;
  }
  return value;
}

// Collects pieces and refuses boards that break the position invariants: a
// square named twice, or a man on the row where it would already be crowned.
namespace {
struct Board_Builder {
  Bit men[2] = {0, 0};
  Bit kings[2] = {0, 0};

  // number must be 1 to 50, as it indexes square_to_bit unchecked; the callers see to that.
  void add(int side, bool king, int number) {
    int b = square_to_bit[number - 1];
    if (has_bit(men[0] | men[1] | kings[0] | kings[1], b)) throw Bad_Input();
    if (!king && is_promotion(side, b)) throw Bad_Input();
    set_bit(king ? kings[side] : men[side], b);
  }

  Board board(int turn) const {
    Board b;
    b.pieces[White] = men[White] | kings[White];
    b.pieces[Black] = men[Black] | kings[Black];
    b.kings = kings[White] | kings[Black];
    b.turn = turn;
    return b;
  }
};
}  // namespace

static void expect(Tokenizer& t, const char* token) {
  if (t.next_token() != token) throw Bad_Input();
}

// Reads entries up to the next ":" or the end of the text; the list may be empty. The ":" is put
// back because fen_read expects it itself.
static void read_fen_list(Tokenizer& t, Board_Builder& builder, int side) {
  for (;;) {
    std::string token = t.next_token();
    if (token == ",") token = t.next_token();
    if (token.empty()) return;
    if (token == ":") {
      t.unget();
      return;
    }
    bool king = token == "K";
    if (king) token = t.next_token();
    int a = square_number(token);
    if (a == 0) throw Bad_Input();
    token = t.next_token();
    int b = a;
    if (token == "-") {
      b = square_number(t.next_token());
      // Also catches an end that is no square: square_number then gives 0, and a is at least 1.
      if (b < a) throw Bad_Input();
    } else if (!token.empty()) {
      t.unget();  // a single character: a digit run never follows a digit run
    }
    // The K applies to the whole range: "K5-7" puts kings on 5, 6 and 7.
    for (int s = a; s <= b; ++s) builder.add(side, king, s);
  }
}

Board fen_read(const std::string& text) {
  Tokenizer t(text);
  std::string side = t.next_token();
  if (side != "W" && side != "B") throw Bad_Input();
  Board_Builder builder;
  expect(t, ":");
  expect(t, "W");
  read_fen_list(t, builder, White);
  expect(t, ":");
  expect(t, "B");
  read_fen_list(t, builder, Black);
  // A list stops only at ":" or the end, so anything left here begins with a third ":".
  if (!t.at_end()) throw Bad_Input();
  return builder.board(side == "W" ? White : Black);
}

// Joins neighbouring squares with the same piece code into one entry. Men on 1 and 2 give "1,2",
// kings on 5 to 7 give "K5-7", and kings on 5 and 6 give "K5,K6": a pair is written as two
// entries, so the K has to be repeated.
static std::string fen_list(const Board& board, int side) {
  std::string out;
  int s = 0;
  while (s < 50) {
    int piece = board.piece_on(square_to_bit[s]);
    if (piece == Empty || piece >> 1 != side) {
      ++s;
      continue;
    }
    int end = s;
    while (end + 1 < 50 && board.piece_on(square_to_bit[end + 1]) == piece) ++end;
    const char* k = piece & 1 ? "K" : "";
    if (!out.empty()) out += ',';
    out += k;
    out += std::to_string(s + 1);
    if (end == s + 1) {
      out += ',';
      out += k;
    } else if (end > s + 1) {
      out += '-';
    }
    if (end > s) out += std::to_string(end + 1);
    s = end + 1;
  }
  return out;
}

std::string fen_write(const Board& board) {
  return std::string(board.turn == White ? "W" : "B") + ":W" + fen_list(board, White) + ":B" +
         fen_list(board, Black);
}

// Reads the 51-character form shared by the kiv and DXP protocols: the side
// letter, then one letter per square in the order man, king of each side.
static Board read_square_string(const std::string& text, const char side_letters[2],
                                const char piece_letters[4]) {
  // The length check keeps text[s + 1] in range for all 50 squares.
  if (text.size() != 51) throw Bad_Input();
  int turn;
  if (text[0] == side_letters[White])
    turn = White;
  else if (text[0] == side_letters[Black])
    turn = Black;
  else
    throw Bad_Input();
  Board_Builder builder;
  for (int s = 0; s < 50; ++s) {
    char c = text[s + 1];
    if (c == 'e') continue;
    // The position of the letter in piece_letters is the piece code itself, so its upper bit gives
    // the side and its low bit the king.
    int piece = 0;
    while (piece < 4 && piece_letters[piece] != c) ++piece;
    if (piece == 4) throw Bad_Input();
    builder.add(piece >> 1, piece & 1, s + 1);
  }
  return builder.board(turn);
}

Board kiv_pos_read(const std::string& text) { return read_square_string(text, "wb", "wWbB"); }

Board dxp_board_read(const std::string& text) { return read_square_string(text, "WZ", "wWzZ"); }

// Letters is indexed by the piece code, with Empty as its fifth entry. A start position in this
// form can be compared directly with Start_DXP.
std::string dxp_board_write(const Board& board) {
  static const char Letters[] = "wWzZe";
  std::string out(1, board.turn == White ? 'W' : 'Z');
  for (int s = 0; s < 50; ++s) out += Letters[board.piece_on(square_to_bit[s])];
  return out;
}
