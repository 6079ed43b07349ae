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
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "base/settings.h"
#include "board/notation.h"
#include "board/text.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "tree.h"
#include "workers.h"

namespace {

struct Config {
  int positions = 30000;
  int depth = 10;
  int margin = 40;
  int ply_cost = 4;
  int max_ply = 40;
  int workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  int batch = 0;  // leaves per round; 0: as many as searchers
  int save_every = 60;
  int minutes = 0;  // 0: no time limit
  int tt_size = 20;
  bool resume = false;
  std::string out = "data/book";
};

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr,
               "orvo-book: %s\n"
               "usage: orvo-book [--positions N] [--depth D] [--margin SCORE] [--ply-cost SCORE]\n"
               "                 [--max-ply P] [--workers W] [--batch B] [--save SECONDS]\n"
               "                 [--minutes M] [--tt-size BITS] [--out FILE] [--resume]\n",
               why.c_str());
  std::exit(1);
}

int number(const std::string& name, const char* text, int min, int max) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < min || v > max)
    usage("bad value \"" + std::string(text) + "\" for " + name + " (" + std::to_string(min) + ".." +
          std::to_string(max) + ")");
  return static_cast<int>(v);
}

Config parse(int argc, char** argv) {
  Config c;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--resume") {
      c.resume = true;
      continue;
    }
    if (a == "--help" || a == "-h") usage("grows the opening book");
    if (i + 1 >= argc) usage("missing value for " + a);
    const char* v = argv[++i];
    if (a == "--positions")
      c.positions = number(a, v, 1, 1000000);
    else if (a == "--depth")
      c.depth = number(a, v, 1, 40);
    else if (a == "--margin")
      c.margin = number(a, v, 0, 4000);
    else if (a == "--ply-cost")
      c.ply_cost = number(a, v, 1, 1000);
    else if (a == "--max-ply")
      c.max_ply = number(a, v, 1, 150);
    else if (a == "--workers")
      c.workers = number(a, v, 1, 256);
    else if (a == "--batch")
      c.batch = number(a, v, 1, 10000);
    else if (a == "--save")
      c.save_every = number(a, v, 1, 1000000);
    else if (a == "--minutes")
      c.minutes = number(a, v, 1, 100000);
    else if (a == "--tt-size")
      c.tt_size = number(a, v, 10, 30);
    else if (a == "--out")
      c.out = v;
    else
      usage("unknown option " + a);
  }
  if (c.batch == 0) c.batch = c.workers;
  return c;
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
  const Config config = parse(argc, argv);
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
        std::fprintf(stderr, "%d positions, %ld leaves expanded, root score %d, %.0f positions/min\n",
                     tree.size(), expanded, tree.backed_up()[0],
                     minutes > 0 ? (tree.size() - start_size) / minutes : 0.0);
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
