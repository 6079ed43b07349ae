// orvo-perft [--bulk] [--divide] DEPTH [FEN]: counts move paths per depth.

#include <chrono>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "board/gen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/text.h"
#include "front/engine.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The last figure is millions of nodes per second: 3000000 nodes in 0.5 s print as 6.0. A zero
// time prints 0.0 instead of dividing by it. Flushing shows each depth as soon as it is done, even
// when output goes to a pipe.
void print_line(int depth, std::uint64_t nodes, double seconds) {
  double mnps = seconds > 0 ? nodes / seconds / 1e6 : 0.0;
  std::printf("perft %d %llu %.3f %.1f\n", depth, static_cast<unsigned long long>(nodes), seconds, mnps);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool bulk = false, divide = false;
  int depth = 0;
  std::string fen = Start_FEN;
  CLI::App app("Counts the move paths from a position for every depth up to DEPTH.");
  app.option_defaults()->always_capture_default();
  app.add_flag("--bulk", bulk, "count the moves of the last ply without making them");
  app.add_flag("--divide", divide, "print the count under each root move");
  app.add_option("DEPTH", depth, "deepest depth counted")->required()->default_str("")->check(CLI::Range(1, 99));
  app.add_option("FEN", fen, "position to count from");
  CLI11_PARSE(app, argc, argv);

  // The tables must exist before the position is set up and moves are generated.
  build_tables();

  Pos pos;
  try {
    pos.init_fen(fen);
  } catch (const Bad_Input&) {
    std::fprintf(stderr, "bad FEN\n");
    return 1;
  }

  // Splits the count by root move, for the full DEPTH only. Each root move uses up one ply, so the
  // subtree is counted to depth - 1, and the subtotals add up to the figure on the last line.
  if (divide) {
    auto start = std::chrono::steady_clock::now();
    List list;
    gen_moves(list, pos);
    std::uint64_t total = 0;
    for (int i = 0; i < list.size(); ++i) {
      Undo undo;
      pos.do_move(list.move(i), undo);
      std::uint64_t nodes = perft(pos, depth - 1, bulk);
      // Restores the root position, which the next move in the list was generated for.
      pos.undo_move(undo);
      total += nodes;
      std::printf("%s %llu\n", move_to_string(list.move(i)).c_str(), static_cast<unsigned long long>(nodes));
    }
    print_line(depth, total, seconds_since(start));
    return 0;
  }
  // Every depth is counted afresh from the root and timed on its own, so a line's time excludes
  // the shallower ones.
  for (int d = 1; d <= depth; ++d) {
    auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = perft(pos, d, bulk);
    print_line(d, nodes, seconds_since(start));
  }
  return 0;
}
