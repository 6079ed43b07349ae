// The DXP board string: refused with Bad_Input, or a sound board whose
// written form is the text itself (the format has one spelling per board).
#include "board/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = as_text(data, size);
  Board board;
  try {
    board = dxp_board_read(text);
  } catch (const Bad_Input&) {
    return 0;
  }
  check_board(board);
  check(dxp_board_write(board) == text, "DXP board string written back unchanged");
  return 0;
}
