// Both move readers. The input is a FEN line, a line end, then the move text;
// the text is read alone and in the position.
#include "board/notation.h"
#include "board/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = as_text(data, size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string::npos) return 0;
  Board board;
  try {
    board = fen_read(input.substr(0, line_end));
  } catch (const Bad_Input&) {
    return 0;
  }
  const std::string text = input.substr(line_end + 1);

  bool literal_ok = true;
  try {
    const Move m = parse_move(text);
    check(parse_move(move_to_string(m)) == m, "full form of a read move reads back");
    is_legal(m, board);
  } catch (const Bad_Input&) {
    literal_ok = false;
  }

  try {
    const Move m = parse_move_in(text, board);
    check(literal_ok, "both readers accept the same syntax");
    if (is_capture(m)) check(is_legal(m, board), "a resolved capture is legal");
  } catch (const Bad_Input&) {
    check(!literal_ok, "both readers refuse the same syntax");
  }
  return 0;
}
