/*
 * Converts moves to text and back. The written form is origin, sign and destination, then an x and
 * a number for each captured piece. The short form drops captured squares that do not help to tell
 * captures apart, and parse_move_in restores them by matching the text against the generated
 * captures. parse_game_move adds the legality test on top.
 */
#include "board/notation.h"

#include "board/gen.h"
#include "board/text.h"

std::string square_to_string(int b) { return std::to_string(bit_to_square[b] + 1); }

bool is_square_text(const std::string& token) {
  if (!is_number(token)) return false;
  int value = 0;
  for (char c : token) {
    value = value * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing value, and spares the later
    // std::stoi a number out of range.
    if (value > 50) return false;
  }
  return value >= 1;
}

int parse_square(const std::string& token) {
  if (!is_square_text(token)) throw Bad_Input();
  return parse_square(std::stoi(token));
}

int parse_square(int number) {
  if (number < 1 || number > 50) throw Bad_Input();
  return square_to_bit[number - 1];
}

static std::string move_head(Move m) {
  std::string out = square_to_string(move_from(m));
  out += is_capture(m) ? 'x' : '-';
  out += square_to_string(move_to(m));
  return out;
}

static std::string captured_text(Bit captured) {
  std::string out;
  for (; captured; captured = remove_lowest(captured)) {
    out += 'x';
    out += square_to_string(std::countr_zero(captured));
  }
  return out;
}

std::string move_to_string(Move m) { return move_head(m) + captured_text(move_captured(m)); }

// Leaves out the pieces taken by every listed capture with the same origin and destination. If two
// such captures take A, B and A, C, they are written with B and with C; a lone capture shows no
// captured square.
std::string move_to_short(Move m, const Board& pos) {
  std::string out = move_head(m);
  if (!is_capture(m)) return out;
  List list;
  list.clear();
  gen_man_captures(list, pos, pos.pieces[pos.turn] & ~pos.kings);
  // The kings set covers both sides, hence the mask with the side to move's pieces.
  for (Bit k = pos.pieces[pos.turn] & pos.kings; k; k = remove_lowest(k))
    gen_king_captures(list, pos, std::countr_zero(k));
  Bit common = list.captured_common(move_from(m), move_to(m));
  return out + captured_text(move_captured(m) & ~common);
}

namespace {
struct Parsed_Move {
  int from;
  int to;
  bool quiet_sign;
  Bit captured;
};
}  // namespace

static Parsed_Move read_move(const std::string& text) {
  Tokenizer t(text);
  Parsed_Move p{};
  p.from = parse_square(t.next_token());
  std::string sign = t.next_token();
  if (sign != "-" && sign != "x") throw Bad_Input();
  p.quiet_sign = sign == "-";
  p.to = parse_square(t.next_token());
  while (!t.at_end()) {
    if (t.next_token() != "x") throw Bad_Input();
    int b = parse_square(t.next_token());
    // Squares 1-6 can never be captured, and their bits would run into the
    // origin field of the move word.
    if (b < 12) throw Bad_Input();
    set_bit(p.captured, b);
  }
  return p;
}

// The sign is not consulted, so an x without captured squares yields the same word as a quiet
// move.
Move parse_move(const std::string& text) {
  Parsed_Move p = read_move(text);
  return make_move(p.from, p.to, p.captured);
}

Move parse_move_in(const std::string& text, const Board& pos) {
  Parsed_Move p = read_move(text);
  // Returned without looking at the position, so a quiet move may still be illegal here.
  if (p.quiet_sign && p.captured == 0) return make_move(p.from, p.to);
  List list;
  gen_captures(list, pos);
  Move found = Move_None;
  for (int i = 0; i < list.size(); ++i) {
    Move m = list.move(i);
    // The squares given need only be a subset of those taken; with none given, origin and
    // destination decide.
    if (move_from(m) != p.from || move_to(m) != p.to || (move_captured(m) & p.captured) != p.captured) continue;
    if (found != Move_None) return Move_None;
    found = m;
  }
  return found;
}

// Compares the whole move word, so the captured set must match as well as the two squares.
bool is_legal(Move m, const Board& pos) {
  List list;
  gen_moves(list, pos);
  return list.contains(m);
}

Move parse_game_move(const std::string& text, const Board& pos) {
  Move move = Move_None;
  try {
    // Unreadable text leaves Move_None in place, so it ends in the same error as an ambiguous or
    // illegal move.
    move = parse_move_in(text, pos);
  } catch (const Bad_Input&) {
  }
  if (move == Move_None || !is_legal(move, pos))
    throw std::runtime_error("illegal move \"" + text + "\" in " + fen_write(pos));
  return move;
}
