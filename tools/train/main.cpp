// orvo-train: learns evaluation weights from the engine's own games.
//   orvo-train vary: writes distinct start positions, each an opening
//     followed by random legal moves, so that self-play games do not repeat.
//   orvo-train fit: replays the games, takes the quiet position of every
//     position, and fits the weights to the results.
// `orvo-train SUBCOMMAND --help` lists each one's options.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "board/gen.h"
#include "board/text.h"
#include "eval/weights.h"
#include "fit.h"
#include "base/cores.h"
#include "samples.h"

namespace {

// The values of the vary subcommand; count has no usable default, so its option is required.
struct Vary_Options {
  std::string openings, out;
  int count = 0;
  int plies = 2;
  unsigned seed = 1;
};

// The values of the fit subcommand; the nested Fit_Options goes to the fitting code unchanged.
struct Fit_Command {
  std::vector<std::string> pdn;
  std::string init, out;
  int bitbases = 0;
  int valid_every = 10;
  Fit_Options fit;
};

// The options are bound to the fields of o by reference, so o has to outlive the parsing.
void describe_vary(CLI::App& app, Vary_Options& o) {
  app.add_option("--openings", o.openings, "file of FEN lines to start from")->required()->check(CLI::ExistingFile);
  app.add_option("--out", o.out, "file of start positions to write")->required();
  app.add_option("--count", o.count, "start positions to write")->required()->check(CLI::Range(1, 10000000));
  app.add_option("--plies", o.plies, "random legal moves added to each opening")->check(CLI::Range(0, 20));
  app.add_option("--seed", o.seed, "seed of the random moves");
}

void describe_fit(CLI::App& app, Fit_Command& o) {
  app.add_option("--pdn", o.pdn, "games to learn from (repeat for more files)")
      ->required()
      ->default_str("")
      ->check(CLI::ExistingFile);
  app.add_option("--init", o.init, "weights to start from; they also drive the quiet-position search")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--out", o.out, "weights file to write")->required();
  // The count is compared with the pieces left in the quiet position, not with those of the
  // position played.
  app.add_option("--bitbases", o.bitbases, "leave out positions of this many pieces or fewer; 0: none")
      ->check(CLI::Range(0, 6));
  // A value of 1 holds out everything, and fit_command then stops for want of training positions.
  app.add_option("--valid-every", o.valid_every,
                 "about one start position in N is held out for validation, with all its games; 0: none")
      ->check(CLI::Range(0, 1000000));
  app.add_option("--epochs", o.fit.epochs, "passes over the training positions")->check(CLI::Range(1, 10000));
  app.add_option("--batch", o.fit.batch, "positions per step")->check(CLI::Range(1, 100000000));
  app.add_option("--rate", o.fit.rate, "first Adam step, falling linearly to a tenth")->check(CLI::Range(0.0, 1e4));
  app.add_option("--l2", o.fit.l2, "L2 penalty on every weight")->check(CLI::Range(0.0, 1e3));
  app.add_option("--threads", o.fit.threads, "threads (default: the cores this process may use)")
      ->check(CLI::Range(1, 256));
  app.add_option("--seed", o.fit.seed, "seed of the shuffled order");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns 1 when fewer than count positions were found; those found are still in the file.
int vary(const Vary_Options& o) {
  const std::string &in_path = o.openings, &out_path = o.out;
  const int count = o.count, plies = o.plies;
  std::mt19937 rng(o.seed);

  std::ifstream in(in_path);
  if (!in) throw std::runtime_error("cannot open \"" + in_path + "\"");
  std::vector<Pos> openings;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // The blank test comes first, so line[0] is read only on a line that has characters. A comment
    // needs its # in the first column.
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') continue;
    try {
      // The position is set up in place; a bad FEN ends the run, so the entry left half made is
      // never used.
      openings.emplace_back();
      openings.back().init_fen(line);
    } catch (const Bad_Input&) {
      throw std::runtime_error(in_path + ":" + std::to_string(n) + ": bad FEN");
    }
  }
  if (openings.empty()) throw std::runtime_error("no positions in \"" + in_path + "\"");

  std::ofstream out(out_path);
  // Repeats are recognised by position key, so different walks that reach the same position count
  // once.
  std::set<std::uint64_t> seen;
  // The cap of 100 tries per wanted position ends the loop when the openings cannot yield enough.
  // With --plies 0, 50 openings and a count of 200, at most 50 are written before the 20000 tries
  // run out.
  int written = 0;
  // Each opening in turn; a walk into a finished game or a repeat is dropped.
  for (long long tries = 0; written < count && tries < 100LL * count; ++tries) {
    Pos pos;
    pos.copy_from(openings[tries % openings.size()]);
    List list;
    bool ok = true;
    for (int ply = 0; ply < plies && ok; ++ply) {
      gen_moves(list, pos);
      // Tested before the draw, since with no legal move the range would be 0 to -1.
      ok = list.size() > 0;
      if (ok) pos.play(list.move(std::uniform_int_distribution<int>(0, list.size() - 1)(rng)));
    }
    // The key is stored only for a position that passed the other two tests, as insert runs last.
    if (!ok || pos.is_over() || !seen.insert(pos.key).second) continue;
    out << fen_write(pos) << '\n';
    ++written;
  }
  // Flushing here brings out a failed write before success is reported.
  if (!out.flush()) throw std::runtime_error("cannot write \"" + out_path + "\"");
  std::cout << "wrote " << written << " positions to " << out_path << std::endl;
  return written == count ? 0 : 1;
}

// Reads the games into two sample sets, fits the scale and then the weights, and measures the loss
// again on the rounded weights before saving them.
int fit_command(const Fit_Command& o) {
  const auto& pdn_files = o.pdn;
  const std::string &init_path = o.init, &out_path = o.out;
  const int bitbase_pieces = o.bitbases, valid_every = o.valid_every;
  const Fit_Options& options = o.fit;

  // The starting weights also drive the quiet-position search.
  load_weights(init_path);
  // Copies the engine's weights, so load_weights has to come first. The fit changes only this
  // copy: the quiet positions come from the starting weights throughout.
  Model model = model_from_file(std::span<const std::int32_t>(Weights, Weight_Count));

  auto start = std::chrono::steady_clock::now();
  Sample_Set train, valid;
  Game_Counts total;
  int games = 0;
  for (const std::string& path : pdn_files) {
    for (const Played_Game& game : read_pdn_file(path)) {
      // The choice is made per game from its start position, so games from the same start never
      // fall on both sides of the split.
      Sample_Set& set = held_out(game, valid_every) ? valid : train;
      const Game_Counts c = add_game(set, game, bitbase_pieces);
      total.positions += c.positions, total.kept += c.kept, total.skipped += c.skipped;
      if (++games % 1000 == 0) std::cout << games << " games read" << std::endl;
    }
  }
  std::cout << games << " games, " << total.positions << " positions, " << total.kept << " quiet positions kept ("
            << train.size() << " training, " << valid.size() << " validation), " << total.skipped
            << " left out, " << seconds_since(start) << " s" << std::endl;
  // An empty validation set is allowed: its loss prints as 0, and fit then judges epochs by
  // training loss.
  if (train.size() == 0) throw std::runtime_error("no training positions");

  start = std::chrono::steady_clock::now();
  // The scale is settled on the starting weights because fit does not touch it. It is also printed
  // inverted: 0.005 shows as 1 / 200.
  const double start_loss = fit_scale(train, model, options.threads);
  std::cout << "scale " << model.scale << " (1 / " << 1 / model.scale << "), training loss " << start_loss
            << ", validation loss " << mean_loss(valid, model, options.threads) << std::endl;
  fit(train, valid, model, options, std::cout);
  const std::vector<std::int32_t> file = file_weights(model);
  // Reading the file form back shows what rounding and the 16-bit clamp cost. The scale is copied
  // over because model_from_file leaves the default one.
  const Model rounded = [&] {
    Model m = model_from_file(file);
    m.scale = model.scale;
    return m;
  }();
  // The count at the clamp tells how many weights reached the limit, about 546 score units (32767
  // / 60).
  std::cout << "rounded weights: training loss " << mean_loss(train, rounded, options.threads)
            << ", validation loss " << mean_loss(valid, rounded, options.threads) << ", "
            << std::count_if(file.begin(), file.end(), [](std::int32_t w) { return w == 32767 || w == -32768; })
            << " at the 16-bit clamp, fit " << seconds_since(start) << " s" << std::endl;
  save_weights(out_path, file);
  std::cout << "wrote " << out_path << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Learns evaluation weights from the engine's own games.");
  // Has to precede add_subcommand, since a subcommand takes over these defaults when it is
  // created.
  app.option_defaults()->always_capture_default();
  app.require_subcommand(1);
  Vary_Options vary_options;
  Fit_Command fit_options;
  // Set before describe_fit, which captures the current value as the default shown in the help.
  fit_options.fit.threads = usable_cores();
  describe_vary(*app.add_subcommand("vary", "writes start positions: openings followed by random legal moves, "
                                            "so that self-play games do not repeat"),
                vary_options);
  describe_fit(*app.add_subcommand("fit", "replays games, takes the quiet position of every position and fits "
                                          "the weights to the results"),
               fit_options);
  // Returns from main by itself on a bad command line or after --help.
  CLI11_PARSE(app, argc, argv);
  try {
    // Both subcommands need the tables: vary generates moves and compares keys, fit replays games
    // and searches.
    init_training_tables();
    return app.got_subcommand("vary") ? vary(vary_options) : fit_command(fit_options);
  } catch (const std::exception& e) {
    std::cerr << "orvo-train: " << e.what() << '\n';
  }
  // Reached only after an exception.
  return 1;
}
