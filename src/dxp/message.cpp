/*
 * Converts between DXP_Message records and their text, with one switch over the type character in
 * each direction. dxp_format joins fixed-width fields and throws Bad_Output for a number that does
 * not fit; dxp_parse takes the same fields in the same order through a Reader and throws Bad_Input
 * for malformed text. The two switches must change together, field for field and width for width.
 */
#include "dxp/message.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

#include "board/text.h"

namespace {

// value as exactly width digits, zero-padded on the left.
std::string number_field(long long value, int width, const char* field) {
  std::string digits = std::to_string(value);
  if (value < 0 || int(digits.size()) > width)
    throw Bad_Output(std::string("DXP field ") + field + " cannot hold " + digits);
  // For example, 7 at width 3 becomes 007. The check above keeps this unsigned subtraction from
  // wrapping around.
  return std::string(width - digits.size(), '0') + digits;
}

// A time rounded to the nearest whole unit, as width digits.
std::string rounded_field(double value, int width, const char* field) {
  // Halves go up: 12.5 becomes 13, written 0013 at width 4, while -0.3 becomes 0 and is accepted.
  double rounded = std::floor(value + 0.5);
  // The negated test also refuses NaN, and it must precede the cast, which is undefined for values
  // outside long long. At width 3, 999.5 rounds to 1000 and is refused.
  if (!(rounded >= 0) || rounded >= std::pow(10.0, width))
    throw Bad_Output(std::string("DXP field ") + field + " cannot hold " + std::to_string(value));
  return number_field(static_cast<long long>(rounded), width, field);
}

std::string name_field(const std::string& name) {
  if (int(name.size()) >= DXP_Name_Width) return name;
  return name + std::string(DXP_Name_Width - name.size(), ' ');
}

// Walks a message text field by field after its type character.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  std::string take(int width) {
    if (int(text_.size()) - pos_ < width) throw Bad_Input();
    std::string field = text_.substr(pos_, width);
    pos_ += width;
    return field;
  }
  char character() { return take(1)[0]; }

  // Read as formatted input reads an int: leading white space, a sign, then
  // digits up to the first other character. No number at all is malformed.
  int number(int width) {
    // The stream holds this field alone, so a number cannot run on into the next one.
    std::istringstream in(take(width));
    int value = 0;
    if (!(in >> value)) throw Bad_Input();
    return value;
  }

  std::string name() {
    std::string field = take(DXP_Name_Width);
    const char* space = " \t\n\v\f\r";
    std::size_t first = field.find_first_not_of(space);
    // An all-blank field gives an empty name; otherwise both ends are trimmed and inner spaces
    // stay.
    if (first == std::string::npos) return "";
    return field.substr(first, field.find_last_not_of(space) - first + 1);
  }

  std::string rest() {
    std::string r = text_.substr(pos_);
    pos_ = int(text_.size());
    return r;
  }

  void expect_end() const {
    if (pos_ != int(text_.size())) throw Bad_Input();
  }

 private:
  // Held by reference, so the text must outlive the reader.
  const std::string& text_;
  // Starts past the type character, which dxp_parse has already read after ruling out an empty
  // text.
  int pos_ = 1;
};

int square_number(Reader& reader) {
  int square = reader.number(2);
  if (square < 1 || square > 50) throw Bad_Input();
  return square;
}

}  // namespace

std::string dxp_format(char type, const DXP_Message& m) {
  std::string out(1, type);
  switch (type) {
    case DXP_Game_Request:
      out += number_field(m.version, 2, "version") + name_field(m.name) + m.colour +
             rounded_field(m.time, 3, "time") + number_field(m.moves, 3, "moves") + m.start;
      if (m.start == 'B') {
        if (m.start_board.size() != 50) throw Bad_Output("DXP start board is not 50 squares");
        out += m.start_colour + m.start_board;
      }
      return out;
    case DXP_Game_Accept:
      return out + name_field(m.name) + m.code;
    case DXP_Move: {
      // Must come before the copy below, whose target has room for just DXP_Max_Captured squares.
      if (m.captured_count < 0 || m.captured_count > DXP_Max_Captured)
        throw Bad_Output("DXP move cannot hold " + std::to_string(m.captured_count) + " captures");
      out += rounded_field(m.move_time, 4, "move time") + number_field(m.from, 2, "from") +
             number_field(m.to, 2, "to") + number_field(m.captured_count, 2, "captures");
      int squares[DXP_Max_Captured];
      // Sorting a copy leaves the caller's message untouched and makes the text independent of
      // capture order: 22, 9, 13 is written 091322.
      std::copy(m.captured, m.captured + m.captured_count, squares);
      std::sort(squares, squares + m.captured_count);
      for (int i = 0; i < m.captured_count; ++i) out += number_field(squares[i], 2, "captured");
      return out;
    }
    case DXP_Game_End:
      return out + m.reason + m.stop;
    case DXP_Chat:
      return out + m.text;
    case DXP_Back_Request:
      return out + number_field(m.move_number, 3, "move number") + m.colour;
    case DXP_Back_Accept:
      return out + m.code;
    default:
      throw Bad_Output(std::string("unknown DXP message type '") + type + "'");
  }
}

DXP_Message dxp_parse(const std::string& text) {
  if (text.empty()) throw Bad_Input();
  DXP_Message m;
  m.type = text[0];
  Reader r(text);
  switch (m.type) {
    case DXP_Game_Request:
      m.version = r.number(2);
      m.name = r.name();
      m.colour = r.character();
      m.time = r.number(3);
      m.moves = r.number(3);
      m.start = r.character();
      if (m.start == 'B') {
        m.start_colour = r.character();
        m.start_board = r.take(50);
      } else if (m.start != 'A') {
        throw Bad_Input();
      }
      break;
    case DXP_Game_Accept:
      m.name = r.name();
      m.code = r.character();
      break;
    case DXP_Move:
      m.move_time = r.number(4);
      m.from = square_number(r);
      m.to = square_number(r);
      m.captured_count = r.number(2);
      // A two-character field can hold -1, so both bounds are tested, and before the loop writes
      // into the fixed array.
      if (m.captured_count < 0 || m.captured_count > DXP_Max_Captured) throw Bad_Input();
      for (int i = 0; i < m.captured_count; ++i) m.captured[i] = square_number(r);
      break;
    case DXP_Game_End:
      m.reason = r.character();
      m.stop = r.character();
      break;
    case DXP_Chat:
      m.text = r.rest();
      break;
    case DXP_Back_Request:
      m.move_number = r.number(3);
      m.colour = r.character();
      break;
    case DXP_Back_Accept:
      m.code = r.character();
      break;
    default:
      throw Bad_Input();
  }
  // Text left over after the last field is an error for each type; chat passes because rest() has
  // moved to the end.
  r.expect_end();
  return m;
}
