// orvo-perft [--bulk] [--divide] DEPTH [FEN]: counts move paths per depth.

#include <chrono>
#include <cstdio>
#include <string>

#include "board/gen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/text.h"
#include "front/engine.h"

namespace {

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--bulk] [--divide] DEPTH [FEN]\n", program);
  return 1;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--bulk") {
      bulk = true;
    } else if (arg == "--divide") {
      divide = true;
    } else if (positional == 0) {
      if (!is_number(arg) || arg.size() > 2) return usage(argv[0]);
      depth = std::stoi(arg);
      ++positional;
    } else if (positional == 1) {
      fen = arg;
      ++positional;
    } else {
      return usage(argv[0]);
    }
  }
  if (positional == 0 || depth < 1) return usage(argv[0]);

  build_tables();

  Pos pos;
  try {
    pos.init_fen(fen);
  } catch (const Bad_Input&) {
    std::fprintf(stderr, "bad FEN\n");
    return 1;
  }

  if (divide) {
    auto start = std::chrono::steady_clock::now();
    List list;
    gen_moves(list, pos);
    std::uint64_t total = 0;
    for (int i = 0; i < list.size(); ++i) {
      Undo undo;
      pos.do_move(list.move(i), undo);
      std::uint64_t nodes = perft(pos, depth - 1, bulk);
      pos.undo_move(undo);
      total += nodes;
      std::printf("%s %llu\n", move_to_string(list.move(i)).c_str(), static_cast<unsigned long long>(nodes));
    }
    print_line(depth, total, seconds_since(start));
    return 0;
  }
  for (int d = 1; d <= depth; ++d) {
    auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = perft(pos, d, bulk);
    print_line(d, nodes, seconds_since(start));
  }
  return 0;
}
