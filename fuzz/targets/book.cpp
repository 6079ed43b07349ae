// The book reader on any text, in a small table. A first line holding a FEN
// sets the root of the walk (so that short texts reach deep trees); otherwise
// the walk starts at the initial position. An accepted book only ever offers
// legal moves, along every line it offers them.
#include <sstream>

#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "book/book.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = as_text(data, size);
  Board root = fen_read(Start_FEN);
  const std::size_t line_end = text.find('\n');
  if (line_end != std::string::npos) {
    try {
      root = fen_read(text.substr(0, line_end));
      text.erase(0, line_end + 1);
    } catch (const Bad_Input&) {
    }
  }
  std::istringstream in(text);
  if (book_read(in, root, 10)) {
    Pos pos;
    pos.init(root);
    check(book_move(pos, 0) == Move_None, "a refused book offers nothing");
    return 0;
  }
  Pos pos;
  pos.init(root);
  for (int ply = 0; ply < 40; ++ply) {
    const Move m = book_move(pos, ply % 3 == 0 ? 50 : 0);
    if (m == Move_None) break;
    check(is_legal(m, pos), "book move is legal");
    pos.play(m);
  }
  return 0;
}
