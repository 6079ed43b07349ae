// orvo-train: learns evaluation weights from the engine's own games.
//   orvo-train vary --openings FILE --out FILE --count N [--plies K] [--seed S]
//     writes N distinct start positions, each an opening of FILE followed by
//     K random legal moves, so that self-play games do not repeat.
//   orvo-train fit --pdn FILE... --init WEIGHTS --out WEIGHTS [options]
//     replays the games, takes the quiet position of every position, and fits
//     the weights to the results starting from WEIGHTS.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "board/gen.h"
#include "board/text.h"
#include "eval/weights.h"
#include "fit.h"
#include "samples.h"

namespace {

const char* const Usage =
    "usage: orvo-train vary --openings FILE --out FILE --count N [--plies K] [--seed S]\n"
    "       orvo-train fit --pdn FILE [--pdn FILE ...] --init WEIGHTS --out WEIGHTS\n"
    "                  [--bitbases PIECES] [--valid-every N] [--epochs N] [--batch N]\n"
    "                  [--rate X] [--l2 X] [--threads N] [--seed S]\n";

struct Usage_Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options after the command word: "--name value" pairs; a name may repeat.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> pairs;

  Arguments(int argc, char** argv) {
    for (int i = 2; i < argc; i += 2) {
      const std::string name = argv[i];
      if (name.rfind("--", 0) != 0 || i + 1 >= argc) throw Usage_Error("bad argument \"" + name + "\"");
      pairs.emplace_back(name.substr(2), argv[i + 1]);
    }
  }
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [n, v] : pairs)
      if (n == name) values.push_back(v);
    return values;
  }
  std::string text(const std::string& name, const std::string& fallback = "") const {
    const auto values = all(name);
    if (values.empty()) {
      if (fallback.empty()) throw Usage_Error("--" + name + " is required");
      return fallback;
    }
    return values.back();
  }
  double number(const std::string& name, double fallback, double low, double high) const {
    const auto values = all(name);
    if (values.empty()) return fallback;
    std::size_t used = 0;
    double x = 0;
    try {
      x = std::stod(values.back(), &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != values.back().size() || !(x >= low && x <= high))
      throw Usage_Error("--" + name + " must be a number in " + std::to_string(low) + " .. " + std::to_string(high));
    return x;
  }
  void check_known(std::initializer_list<const char*> names) const {
    for (const auto& [n, v] : pairs) {
      bool known = false;
      for (const char* k : names) known |= n == k;
      if (!known) throw Usage_Error("unknown option --" + n);
    }
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int vary(const Arguments& args) {
  args.check_known({"openings", "out", "count", "plies", "seed"});
  const std::string in_path = args.text("openings"), out_path = args.text("out");
  const int count = int(args.number("count", 0, 1, 1e7));
  const int plies = int(args.number("plies", 2, 0, 20));
  std::mt19937 rng(unsigned(args.number("seed", 1, 0, 4e9)));

  std::ifstream in(in_path);
  if (!in) throw std::runtime_error("cannot open \"" + in_path + "\"");
  std::vector<Pos> openings;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') continue;
    try {
      openings.emplace_back();
      openings.back().init_fen(line);
    } catch (const Bad_Input&) {
      throw std::runtime_error(in_path + ":" + std::to_string(n) + ": bad FEN");
    }
  }
  if (openings.empty()) throw std::runtime_error("no positions in \"" + in_path + "\"");

  std::ofstream out(out_path);
  std::set<std::uint64_t> seen;
  int written = 0;
  // Each opening in turn; a walk into a finished game or a repeat is dropped.
  for (long long tries = 0; written < count && tries < 100LL * count; ++tries) {
    Pos pos;
    pos.copy_from(openings[tries % openings.size()]);
    List list;
    bool ok = true;
    for (int ply = 0; ply < plies && ok; ++ply) {
      gen_moves(list, pos);
      ok = list.size() > 0;
      if (ok) pos.play(list.move(std::uniform_int_distribution<int>(0, list.size() - 1)(rng)));
    }
    if (!ok || pos.is_over() || !seen.insert(pos.key).second) continue;
    out << fen_write(pos) << '\n';
    ++written;
  }
  if (!out.flush()) throw std::runtime_error("cannot write \"" + out_path + "\"");
  std::cout << "wrote " << written << " positions to " << out_path << std::endl;
  return written == count ? 0 : 1;
}

int fit_command(const Arguments& args) {
  args.check_known({"pdn", "init", "out", "bitbases", "valid-every", "epochs", "batch", "rate", "l2", "threads",
                    "seed"});
  const auto pdn_files = args.all("pdn");
  if (pdn_files.empty()) throw Usage_Error("--pdn is required");
  const std::string init_path = args.text("init"), out_path = args.text("out");
  const int bitbase_pieces = int(args.number("bitbases", 0, 0, 6));
  const int valid_every = int(args.number("valid-every", 10, 0, 1e6));
  Fit_Options options;
  options.epochs = int(args.number("epochs", options.epochs, 1, 10000));
  options.batch = int(args.number("batch", options.batch, 1, 1e8));
  options.rate = args.number("rate", options.rate, 0, 1e4);
  options.l2 = args.number("l2", options.l2, 0, 1e3);
  options.threads = int(args.number("threads", std::max(1u, std::thread::hardware_concurrency()), 1, 256));
  options.seed = unsigned(args.number("seed", options.seed, 0, 4e9));

  // The starting weights also drive the quiet-position search.
  load_weights(init_path);
  Model model = model_from_file(std::span<const std::int32_t>(Weights, Weight_Count));

  auto start = std::chrono::steady_clock::now();
  Sample_Set train, valid;
  Game_Counts total;
  int games = 0;
  for (const std::string& path : pdn_files) {
    for (const Played_Game& game : read_pdn_file(path)) {
      Sample_Set& set = valid_every > 0 && games % valid_every == 0 ? valid : train;
      const Game_Counts c = add_game(set, game, bitbase_pieces);
      total.positions += c.positions, total.kept += c.kept, total.skipped += c.skipped;
      if (++games % 1000 == 0) std::cout << games << " games read" << std::endl;
    }
  }
  std::cout << games << " games, " << total.positions << " positions, " << total.kept << " quiet positions kept ("
            << train.size() << " training, " << valid.size() << " validation), " << total.skipped
            << " left out, " << seconds_since(start) << " s" << std::endl;
  if (train.size() == 0) throw std::runtime_error("no training positions");

  start = std::chrono::steady_clock::now();
  const double start_loss = fit_scale(train, model, options.threads);
  std::cout << "scale " << model.scale << " (1 / " << 1 / model.scale << "), training loss " << start_loss
            << ", validation loss " << mean_loss(valid, model, options.threads) << std::endl;
  fit(train, valid, model, options, std::cout);
  const std::vector<std::int32_t> file = file_weights(model);
  const Model rounded = [&] {
    Model m = model_from_file(file);
    m.scale = model.scale;
    return m;
  }();
  std::cout << "rounded weights: training loss " << mean_loss(train, rounded, options.threads)
            << ", validation loss " << mean_loss(valid, rounded, options.threads) << ", fit " << seconds_since(start)
            << " s" << std::endl;
  save_weights(out_path, file);
  std::cout << "wrote " << out_path << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << Usage;
    return 1;
  }
  const std::string command = argv[1];
  try {
    init_training_tables();
    const Arguments args(argc, argv);
    if (command == "vary") return vary(args);
    if (command == "fit") return fit_command(args);
    throw Usage_Error("unknown command \"" + command + "\"");
  } catch (const Usage_Error& e) {
    std::cerr << "orvo-train: " << e.what() << '\n' << Usage;
  } catch (const std::exception& e) {
    std::cerr << "orvo-train: " << e.what() << '\n';
  }
  return 1;
}
