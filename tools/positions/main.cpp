// orvo-positions: match openings taken from played games. Of each game in a
// PDN file it takes, for every piece count in a range (8 to 12 by default),
// the first capture-free position of that count, and keeps those that a
// fixed-depth search scores within a margin of equality; repeated positions
// are kept once, and the lines are written in an order shuffled by the seed,
// one FEN per line.
// Reads data/eval from the working directory; progress goes to standard error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../match/pdn.h"
#include "board/gen.h"
#include "board/notation.h"
#include "board/pos.h"
#include "board/text.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "base/settings.h"
#include "search/driver.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

struct Config {
  std::string pdn;
  std::string out;
  int min_pieces = 8;
  int max_pieces = 12;
  int depth = 8;
  int margin = 50;
  unsigned seed = 1;
};

bool quiet(const Board& pos) {
  List list;
  gen_captures(list, pos);
  return list.size() == 0;
}

// The first capture-free position of each piece count of the range in the game.
std::vector<std::string> firsts_in_range(const match::Pdn_Game& game, const Config& config) {
  std::vector<std::string> found;
  Pos pos;
  pos.init_fen(game.tag("FEN").empty() ? Start_FEN : game.tag("FEN"));
  int last_count = 0;
  for (const std::string& text : game.moves) {
    int pieces = pos.piece_count();
    if (pieces < config.min_pieces) break;
    if (pieces <= config.max_pieces && pieces != last_count && quiet(pos) && !pos.is_over()) {
      found.push_back(fen_write(pos));
      last_count = pieces;
    }
    pos.play(parse_game_move(text, pos));
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  CLI::App app{"Match openings of a piece range, taken from played games"};
  app.add_option("--pdn", config.pdn, "the games (PDN)")->required()->check(CLI::ExistingFile);
  app.add_option("--out", config.out, "the openings file to write")->required();
  app.add_option("--min-pieces", config.min_pieces, "fewest pieces of a kept position")
      ->check(CLI::Range(2, 40))->capture_default_str();
  app.add_option("--max-pieces", config.max_pieces, "most pieces of a kept position")
      ->check(CLI::Range(2, 40))->capture_default_str();
  app.add_option("--depth", config.depth, "depth of the search that scores a position")
      ->check(CLI::Range(1, 30))->capture_default_str();
  app.add_option("--margin", config.margin, "largest score kept, in hundredths of a man")
      ->check(CLI::Range(0, 10000))->capture_default_str();
  app.add_option("--seed", config.seed, "seed of the shuffled order")->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  if (config.min_pieces > config.max_pieces) {
    std::fprintf(stderr, "orvo-positions: --min-pieces is above --max-pieces\n");
    return 1;
  }

  init_tool_settings(0);
  eval_init();
  tt.set_size();

  std::vector<match::Pdn_Game> games;
  try {
    std::ifstream in(config.pdn);
    games = match::pdn_read(in);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvo-positions: %s: %s\n", config.pdn.c_str(), e.what());
    return 1;
  }
  std::set<std::string> seen;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < games.size(); ++i) {
    std::vector<std::string> fens;
    try {
      fens = firsts_in_range(games[i], config);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "orvo-positions: game %zu: %s\n", i + 1, e.what());
      return 1;
    }
    for (const std::string& fen : fens) {
      if (!seen.insert(fen).second) continue;
      Pos pos;
      pos.init_fen(fen);
      if (std::abs(fixed_depth_score(pos, config.depth)) <= config.margin) kept.push_back(fen);
    }
  }
  std::fprintf(stderr, "%zu games, %zu positions in range, %zu kept\n", games.size(), seen.size(), kept.size());
  std::mt19937 random(config.seed);
  std::shuffle(kept.begin(), kept.end(), random);
  std::ofstream out(config.out);
  for (const std::string& fen : kept) out << fen << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "orvo-positions: cannot write \"%s\"\n", config.out.c_str());
    return 1;
  }
  return 0;
}
