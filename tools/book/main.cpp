// orvo-book: grows the opening book from the initial position with the
// engine's own search and writes it in the book's text form.
//
// Best-first drop-out expansion: a leaf is worth expanding while the line to
// it stays, for each side, within MARGIN (summed over the line) of that
// side's best moves; among those, the leaves with the smallest summed loss
// plus PLY_COST per ply come first. Expanding a leaf adds all its legal
// moves; each new position is scored by a fixed-depth search, run in
// parallel by forked searcher processes. Runs until the book holds POSITIONS
// positions, saving it every SAVE seconds (written aside, then renamed, so a
// killed run leaves the last complete book), or until MINUTES have passed. With --resume it goes on from
// the book already at --out. Reads data/eval from the working directory.
// Progress, with the target and an estimate of the time left, goes to
// standard error.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <CLI/CLI.hpp>

#include "base/settings.h"
#include "board/notation.h"
#include "board/text.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "base/cores.h"
#include "tree.h"
#include "workers.h"

namespace {

struct Config {
  int positions = 30000;
  int depth = 10;
  int margin = 40;
  int ply_cost = 4;
  int max_ply = 40;
  int workers = usable_cores();
  int batch = 0;  // leaves per round; 0: as many as searchers
  int save_every = 60;
  int minutes = 0;  // 0: no time limit
  int tt_size = 20;
  bool resume = false;
  std::string out;
};

void describe(CLI::App& app, Config& c) {
  app.description("Grows the opening book from the start position by drop-out expansion.");
  app.option_defaults()->always_capture_default();
  app.add_option("--positions", c.positions, "positions the book grows to")->check(CLI::Range(1, 1000000));
  app.add_option("--depth", c.depth, "search depth that scores each new position")->check(CLI::Range(1, 40));
  app.add_option("--margin", c.margin, "loss against the best moves a line may sum to, per side, hundredths")
      ->check(CLI::Range(0, 4000));
  app.add_option("--ply-cost", c.ply_cost, "cost of a ply when choosing the next leaf, hundredths")
      ->check(CLI::Range(1, 1000));
  app.add_option("--max-ply", c.max_ply, "deepest ply a line grows to")->check(CLI::Range(1, 150));
  app.add_option("--workers", c.workers, "searcher processes (default: the cores this process may use)")
      ->check(CLI::Range(1, 256));
  app.add_option("--batch", c.batch, "leaves expanded per round; 0: one per worker")->check(CLI::Range(0, 10000));
  app.add_option("--save", c.save_every, "seconds between saves of the book")->check(CLI::Range(1, 1000000));
  app.add_option("--minutes", c.minutes, "time limit; 0: none")->check(CLI::Range(0, 100000));
  app.add_option("--tt-size", c.tt_size, "each worker's table holds 2^N entries")->check(CLI::Range(10, 30));
  app.add_option("--out", c.out, "book file to write (the shipped one is data/book)")->required();
  app.add_flag("--resume", c.resume, "grow the book already at --out");
}

// "12 min" or "1 h 05 min", rounded up to the minute.
std::string minutes_text(double minutes) {
  const long m = static_cast<long>(std::ceil(minutes));
  char buf[32];
  if (m >= 60)
    std::snprintf(buf, sizeof buf, "%ld h %02ld min", m / 60, m % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld min", m);
  return buf;
}

// Writes the book aside and renames it over the old one. Returns the number
// of transpositions the walk met.
int save(const Book_Tree& tree, const std::string& path) {
  const std::string temp = path + ".tmp";
  std::ofstream out(temp);
  const int repeats = tree.write(out);
  out.close();
  if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "orvo-book: cannot write \"%s\"\n", path.c_str());
    std::exit(1);
  }
  return repeats;
}

// The scores of the root's moves for its side to move, best first.
void print_root(const Book_Tree& tree) {
  const std::vector<int> score = tree.backed_up();
  const Book_Node& root = tree.nodes[0];
  std::printf("root score %d\n", score[0]);
  std::vector<std::pair<int, Move>> moves;
  for (std::size_t i = 0; i < root.children.size(); ++i)
    moves.emplace_back(-score[root.children[i]], root.moves[i]);
  std::stable_sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [s, m] : moves) std::printf("move %s %d\n", move_to_string(m).c_str(), s);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app;
  Config config;
  describe(app, config);
  CLI11_PARSE(app, argc, argv);
  if (config.batch == 0) config.batch = config.workers;
  build_tables();
  settings::set("book", "false");
  settings::set("bb-size", "0");
  settings::set("threads", "1");
  settings::set("tt-size", std::to_string(config.tt_size));
  settings::update();
  eval_init();

  Book_Tree tree(fen_read(Start_FEN));
  if (config.resume) {
    std::ifstream in(config.out);
    if (!in) {
      std::fprintf(stderr, "orvo-book: cannot read \"%s\"\n", config.out.c_str());
      return 1;
    }
    if (auto error = read_tree(in, tree)) {
      std::fprintf(stderr, "orvo-book: \"%s\": %s\n", config.out.c_str(), error->c_str());
      return 1;
    }
    std::fprintf(stderr, "read %d positions from %s\n", tree.size(), config.out.c_str());
  }

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto last_save = start, last_report = start;
  const int start_size = tree.size();
  long expanded = 0;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  {
    Searchers searchers(config.workers, config.depth);
    while (tree.size() < config.positions) {
      const auto leaves = tree.leaves_to_expand(config.batch, config.margin, config.ply_cost, config.max_ply);
      if (leaves.empty()) {
        std::fprintf(stderr, "no leaf left within the margin and the ply limit\n");
        break;
      }
      std::vector<std::uint32_t> fresh;
      for (std::uint32_t leaf : leaves) {
        auto added = tree.expand(leaf);
        fresh.insert(fresh.end(), added.begin(), added.end());
      }
      expanded += static_cast<long>(leaves.size());
      std::vector<Board> boards;
      for (std::uint32_t n : fresh) boards.push_back(tree.nodes[n].board);
      const std::vector<int> scores = searchers.score(boards);
      for (std::size_t i = 0; i < fresh.size(); ++i) tree.nodes[fresh[i]].score = scores[i];

      const auto now = Clock::now();
      if (seconds(now - last_report) >= 10 || tree.size() >= config.positions) {
        const double minutes = seconds(now - start) / 60;
        const double rate = minutes > 0 ? (tree.size() - start_size) / minutes : 0.0;
        std::fprintf(stderr, "%d of %d positions, %ld leaves expanded, root score %d, %.0f positions/min, %s left\n",
                     tree.size(), config.positions, expanded, tree.backed_up()[0], rate,
                     rate > 0 ? minutes_text(std::max(0, config.positions - tree.size()) / rate).c_str() : "?");
        last_report = now;
      }
      if (config.minutes > 0 && seconds(now - start) >= 60.0 * config.minutes) {
        std::fprintf(stderr, "time limit reached\n");
        break;
      }
      if (seconds(now - last_save) >= config.save_every) {
        save(tree, config.out);
        last_save = now;
      }
    }
  }
  const int repeats = save(tree, config.out);
  std::printf("wrote %d positions (%d transpositions) to %s in %.0f s\n", tree.size(), repeats,
              config.out.c_str(), seconds(Clock::now() - start));
  print_root(tree);
  return 0;
}
