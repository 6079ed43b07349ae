// The kiv position string: refused with Bad_Input or a sound board that the
// DXP writer spells with the same squares.
#include "board/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = as_text(data, size);
  Board board;
  try {
    board = kiv_pos_read(text);
  } catch (const Bad_Input&) {
    return 0;
  }
  check_board(board);
  // Both 51-character forms name the pieces in the same order, w W b B e
  // against w W z Z e, and the side letter in capitals.
  std::string as_dxp = text;
  for (char& c : as_dxp) c = c == 'b' ? 'z' : c == 'B' ? 'Z' : c;
  as_dxp[0] = as_dxp[0] == 'w' ? 'W' : 'Z';
  check(dxp_board_write(board) == as_dxp, "kiv string and DXP string agree");
  return 0;
}
