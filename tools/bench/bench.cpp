// orvo-bench: searches a fixed list of positions to a fixed depth (or for a fixed
// time) and prints the nodes, the time and the best move of each, then the totals.
// With one thread the node counts are the same on every run. Run it from the
// repository root: it reads data/eval and tools/bench/positions.txt.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/settings.h"
#include "board/geometry.h"
#include "board/notation.h"
#include "board/pos.h"
#include "board/text.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "search/driver.h"
#include "search/parallel.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

const char* const Eval_File = "data/eval";
const char* const Positions_File = "tools/bench/positions.txt";

struct Options {
  int depth = 16;
  int threads = 1;
  int tt_size = 22;
  double time = 0.0;  // seconds per position; 0 = search to the depth
  std::string fen;    // a single position instead of the list
};

void describe(CLI::App& app, Options& options) {
  app.description("Searches the positions of " + std::string(Positions_File) +
                  " (or one FEN) with book and bitbases off and prints nodes, time and best move of each.");
  app.option_defaults()->always_capture_default();
  app.add_option("--depth", options.depth, "search depth")->check(CLI::Range(1, 79));
  app.add_option("--threads", options.threads, "search threads")->check(CLI::Range(1, settings::Max_Threads));
  app.add_option("--tt-size", options.tt_size, "transposition table of 2^N entries")
      ->check(CLI::Range(settings::Min_TT_Size, settings::Max_TT_Size));
  app.add_option("--time", options.time, "seconds per position instead of the depth; 0: to the depth")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--fen", options.fen, "search this one position instead of the list");
}

std::vector<std::string> read_positions() {
  std::ifstream file(Positions_File);
  if (!file) {
    std::fprintf(stderr, "orvo-bench: cannot open %s (run from the repository root)\n",
                 Positions_File);
    std::exit(1);
  }
  std::vector<std::string> positions;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    positions.push_back(line);
  }
  return positions;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app;
  Options options;
  describe(app, options);
  CLI11_PARSE(app, argc, argv);
  if (!std::filesystem::exists(Eval_File)) {
    std::fprintf(stderr, "orvo-bench: %s not found (run from the repository root)\n", Eval_File);
    return 1;
  }
  std::vector<std::string> positions =
      options.fen.empty() ? read_positions() : std::vector<std::string>{options.fen};

  build_tables();

  // The figures must not depend on the book or on which bitbases are present.
  settings::set("book", "false");
  settings::set("bb-size", "0");
  settings::set("threads", int_to_string(options.threads));
  settings::set("tt-size", int_to_string(options.tt_size));
  settings::update();
  eval_init();
  tt.set_size();

  std::printf("depth %d, threads %d, tt-size %d\n", options.depth, options.threads,
              options.tt_size);
  long long nodes_sum = 0;
  double total_time = 0.0;
  for (std::size_t i = 0; i < positions.size(); i++) {
    Pos pos;
    try {
      pos.init_fen(positions[i]);
    } catch (const Bad_Input&) {
      std::fprintf(stderr, "orvo-bench: bad FEN \"%s\"\n", positions[i].c_str());
      return 1;
    }
    tt.clear();
    search_input.init();
    search_input.move = false;
    search_input.book = false;
    if (options.time > 0.0) {
      search_input.time = options.time;
    } else {
      search_input.depth = options.depth;
    }
    search(pos);

    long long nodes = (long long)::total_nodes();
    double time = search_output.timer.time();
    nodes_sum += nodes;
    total_time += time;
    std::string move =
        search_output.move == Move_None ? "none" : move_to_string(search_output.move);
    std::printf("%2zu %12lld nodes %8.3f s  depth %2d  score %+5d  %-10s %s\n", i + 1, nodes, time,
                search_output.depth, search_output.score, move.c_str(), positions[i].c_str());
    std::fflush(stdout);
  }
  double nps = total_time > 0.0 ? nodes_sum / total_time : 0.0;
  std::printf("total %lld nodes %.3f s %.0f nodes/s\n", nodes_sum, total_time, nps);
  return 0;
}
