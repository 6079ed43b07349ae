// The FEN reader: any text is refused with Bad_Input or gives a sound board.
#include "board/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Board board;
  try {
    board = fen_read(as_text(data, size));
  } catch (const Bad_Input&) {
    return 0;
  }
  check_board(board);
  return 0;
}
