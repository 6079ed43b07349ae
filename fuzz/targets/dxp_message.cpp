// DXP messages: any text is parsed or refused with Bad_Input. What is parsed
// and can be written again gives a message that parses to the same fields,
// and writing that one again changes nothing. A text whose numbers are all
// plain digits and whose name fills its field is written back unchanged.
#include <algorithm>

#include "dxp/message.h"
#include "board/text.h"
#include "fuzz_check.h"

static bool same_fields(const DXP_Message& a, const DXP_Message& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case DXP_Game_Request:
      if (a.start == 'B' && (a.start_colour != b.start_colour || a.start_board != b.start_board))
        return false;
      return a.version == b.version && a.name == b.name && a.colour == b.colour &&
             a.time == b.time && a.moves == b.moves && a.start == b.start;
    case DXP_Game_Accept: return a.name == b.name && a.code == b.code;
    case DXP_Move:
      if (a.move_time != b.move_time || a.from != b.from || a.to != b.to ||
          a.captured_count != b.captured_count)
        return false;
      // The captured squares are a set: written in increasing order.
      return std::is_permutation(a.captured, a.captured + a.captured_count, b.captured);
    case DXP_Game_End: return a.reason == b.reason && a.stop == b.stop;
    case DXP_Chat: return a.text == b.text;
    case DXP_Back_Request: return a.move_number == b.move_number && a.colour == b.colour;
    case DXP_Back_Accept: return a.code == b.code;
  }
  return false;
}

// Numeric fields spelled with digits only and the name padded with spaces on
// the right only: the forms this program writes itself.
static bool is_canonical(const std::string& text, const DXP_Message& m) {
  auto digits = [&](std::size_t from, std::size_t width) {
    for (std::size_t i = from; i < from + width; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  auto plain_name = [&](std::size_t from) {
    return m.name.size() <= std::size_t(DXP_Name_Width) &&
           text.substr(from, DXP_Name_Width) ==
               m.name + std::string(DXP_Name_Width - m.name.size(), ' ');
  };
  switch (m.type) {
    case DXP_Game_Request: return digits(1, 2) && plain_name(3) && digits(36, 6);
    case DXP_Game_Accept: return plain_name(1);
    case DXP_Move:
      return digits(1, text.size() - 1) && std::is_sorted(m.captured, m.captured + m.captured_count);
    case DXP_Back_Request: return digits(1, 3);
    default: return true;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = as_text(data, size);
  DXP_Message m;
  try {
    m = dxp_parse(text);
  } catch (const Bad_Input&) {
    return 0;
  }
  check(m.captured_count >= 0 && m.captured_count <= DXP_Max_Captured, "captured count in range");
  std::string written;
  try {
    written = dxp_format(m.type, m);
  } catch (const Bad_Output&) {
    return 0;  // a negative number read from the text cannot be written
  }
  DXP_Message again;
  try {
    again = dxp_parse(written);
  } catch (const Bad_Input&) {
    check(false, "a written message parses");
  }
  check(same_fields(m, again), "a written message parses to the same fields");
  check(dxp_format(again.type, again) == written, "writing is stable");
  if (is_canonical(text, m)) check(written == text, "a canonical message is written back unchanged");
  return 0;
}
