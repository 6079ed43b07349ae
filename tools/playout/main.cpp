// orvo-playout: plays won bitbase positions out, the engine against itself,
// and reports whether each win is made over the board within the draw
// rules (threefold repetition, 25 king moves of each side without capture),
// and in how many moves. The positions are drawn at random from the
// bitbases under data/bb/: capture-free positions of the given piece count
// that the side to move wins. Run from the repository root.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/text.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "base/settings.h"
#include "search/driver.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

struct Config {
  int pieces = 5;
  int positions = 20;
  double time = 0.1;
  int depth = 0;
  unsigned seed = 1;
  std::vector<std::string> materials;  // names such as 3011; empty: every material
};

// Won capture-free positions of the configured piece count and materials,
// White to move, from materials taken in turn at random.
std::vector<Board> won_positions(const Config& config, std::mt19937& random) {
  std::vector<int> ids;
  for (int id = 0; id < BB_Materials; ++id)
    if (bb_own_has_piece(id) && bb_opp_has_piece(id) && bb_piece_count(id) == config.pieces &&
        (config.materials.empty() || std::ranges::count(config.materials, bb_material_name(id)) > 0))
      ids.push_back(id);
  if (ids.empty()) throw std::invalid_argument("no material of " + std::to_string(config.pieces) + " pieces given");
  int count = config.positions;
  std::vector<Board> found;
  while (int(found.size()) < count) {
    int id = ids[random() % ids.size()];
    // Some materials are hardly ever won: a bounded number of tries each.
    for (int attempt = 0; attempt < 10000; ++attempt) {
      Board pos;
      List captures;
      if (!bb_position(id, std::uint32_t(random() % bb_size(id)), pos) || !bb_pos_ok(pos)) continue;
      gen_captures(captures, pos);
      if (captures.size() > 0 || bb_probe_quiet(pos) != BB_Win) continue;
      found.push_back(pos);
      break;
    }
  }
  return found;
}

struct Outcome {
  int result;  // 1 the side to move at the start wins, -1 it loses, 0 a draw
  int plies;
};

Outcome play_out(const Board& start, const Config& config) {
  Pos pos;
  pos.init(start);
  tt.clear();
  for (int ply = 0;; ++ply) {
    if (!pos.can_move(pos.turn)) return {ply % 2 ? 1 : -1, ply};
    if (pos.is_draw(3)) return {0, ply};
    search_input.init();
    search_input.book = false;
    search_input.output = Print_None;
    if (config.depth > 0) search_input.depth = config.depth;
    else search_input.time = config.time;
    search(pos);
    pos.play(search_output.move);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  CLI::App app{"Plays won bitbase positions out, the engine against itself"};
  app.add_option("--pieces", config.pieces, "piece count of the positions")->check(CLI::Range(2, BB_Max_Pieces))
      ->capture_default_str();
  app.add_option("--positions", config.positions, "how many positions")->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--time", config.time, "seconds per move")->check(CLI::Range(0.001, 3600.0))->capture_default_str();
  app.add_option("--depth", config.depth, "fixed depth per move instead of a time (0: the time)")
      ->check(CLI::Range(0, Max_Depth))->capture_default_str();
  app.add_option("--seed", config.seed, "seed of the random positions")->capture_default_str();
  app.add_option("--material", config.materials, "only this material, as own men, opposing men, own kings, "
                                                 "opposing kings (3011); may be repeated (default: all)");
  CLI11_PARSE(app, argc, argv);

  init_tool_settings(BB_Max_Pieces);
  eval_init();
  tt.set_size();
  bb_init();
  if (settings::bb_size < config.pieces) {
    std::fprintf(stderr, "orvo-playout: no bitbases of %d pieces under %s\n", config.pieces, BB_Dir.c_str());
    return 1;
  }

  std::mt19937 random(config.seed);
  int won = 0, longest = 0;
  double total = 0;
  std::vector<Board> starts;
  try {
    starts = won_positions(config, random);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "orvo-playout: %s\n", e.what());
    return 1;
  }
  for (const Board& start : starts) {
    Outcome outcome = play_out(start, config);
    int moves = (outcome.plies + 1) / 2;
    std::printf("%s  %s in %d moves\n", fen_write(start).c_str(),
                outcome.result > 0 ? "won" : outcome.result < 0 ? "LOST" : "DRAWN", moves);
    std::fflush(stdout);
    if (outcome.result > 0) {
      ++won;
      longest = std::max(longest, moves);
      total += moves;
    }
  }
  std::printf("won %d of %d, longest %d moves, average %.1f moves\n", won, config.positions, longest,
              won ? total / won : 0.0);
  return won == config.positions ? 0 : 1;
}
