// The trainer: quiet positions, game replay, the fit and the weights it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../../tools/match/pdn.h"
#include "../../tools/train/fit.cpp"
#include "../../tools/train/samples.cpp"
#include "board/gen.h"
#include "board/notation.h"
#include "eval/eval.h"
#include "eval/weights.h"

namespace {

void init_once() {
  static const bool done = [] {
    init_training_tables();
    return true;
  }();
  (void)done;
}

// Positions of random games from the start (uniform choice among the legal
// moves); the moves played are kept alongside.
struct Random_Games {
  std::vector<Pos> positions;
  std::vector<std::vector<std::string>> moves;  // per game, short form

  Random_Games(int games, int max_plies, unsigned seed) {
    init_once();
    std::mt19937 rng(seed);
    for (int g = 0; g < games; ++g) {
      Pos pos;
      pos.init_fen(Start_FEN);
      moves.emplace_back();
      List list;
      for (int ply = 0; ply < max_plies && !pos.is_over(); ++ply) {
        positions.emplace_back();
        positions.back().copy_from(pos);
        gen_moves(list, pos);
        const Move m = list.move(std::uniform_int_distribution<int>(0, list.size() - 1)(rng));
        moves.back().push_back(move_to_short(m, pos));
        pos.play(m);
      }
    }
  }
};

class Temp_Dir {
 public:
  Temp_Dir() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("orvo-train-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~Temp_Dir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

TEST(QuietPosition, NeverHasACaptureAndKeepsQuietPositions) {
  const Random_Games games(40, 160, 3);
  int with_capture = 0;
  List list;
  for (const Pos& pos : games.positions) {
    gen_captures(list, pos);
    const bool capture = list.size() > 0;
    with_capture += capture;
    const Pos quiet = quiet_position(pos);
    gen_captures(list, quiet);
    EXPECT_EQ(list.size(), 0) << fen_write(pos) << " -> " << fen_write(quiet);
    // The line never undoes a capture the position had to make.
    if (capture) {
      EXPECT_LT(quiet.piece_count(), pos.piece_count()) << fen_write(pos);
    }
  }
  EXPECT_GT(with_capture, 100);  // the property was tried on positions that need it
}

TEST(QuietPosition, FollowsTheForcedCapturesToTheEnd) {
  init_once();
  std::vector<std::int32_t> material(Weight_Count, 0);
  material[Men_Index] = material[Half_Size + Men_Index] = 6000;
  Temp_Dir dir;
  save_weights(dir.file("eval"), material);
  load_weights(dir.file("eval"));
  // White must take 32x21, Black takes back 16x27; then nobody can capture.
  Pos pos;
  pos.init_fen("W:W32,37:B16,27");
  EXPECT_EQ(fen_write(quiet_position(pos)), "W:W37:B27");
  // A quiet position stays as it is.
  pos.init_fen("W:W37:B27");
  EXPECT_EQ(fen_write(quiet_position(pos)), "W:W37:B27");
}

TEST(GameReplay, EveryPositionLabelledWithTheResultAndBadMovesRejected) {
  const Random_Games games(3, 60, 7);
  std::ostringstream pdn;
  const char* results[] = {"2-0", "1-1", "0-2"};
  for (int g = 0; g < 3; ++g) {
    match::Pdn_Game p;
    p.tags = {{"Result", results[g]}};
    p.moves = games.moves[g];
    p.result = results[g];
    match::pdn_write(pdn, p);
  }
  Temp_Dir dir;
  std::ofstream(dir.file("games.pdn")) << pdn.str() << "[Result \"*\"]\n\n1. 32-28 *\n";
  const auto played = read_pdn_file(dir.file("games.pdn"));
  ASSERT_EQ(played.size(), 3u);  // the unfinished game is left out

  const double white[] = {1, 0.5, 0};
  for (int g = 0; g < 3; ++g) {
    Sample_Set set;
    const Game_Counts c = add_game(set, played[g], 0);
    EXPECT_EQ(c.positions, int(games.moves[g].size()));
    EXPECT_EQ(c.kept + c.skipped, c.positions);
    EXPECT_EQ(set.size(), std::size_t(c.kept));
    for (float r : set.white_result) EXPECT_EQ(r, white[g]);
  }

  // With every position at most 40 pieces "decided", nothing is kept.
  Sample_Set none;
  EXPECT_EQ(add_game(none, played[0], 40).kept, 0);

  Played_Game broken = played[0];
  broken.moves[5] = "1-50";
  Sample_Set set;
  EXPECT_THROW(add_game(set, broken, 0), std::runtime_error);
  EXPECT_THROW(read_pdn_file(dir.file("absent.pdn")), std::runtime_error);
}

TEST(GameReplay, ValidationHoldsOutWholeStartPositions) {
  const Random_Games games(1, 400, 17);
  int held = 0;
  for (const Pos& pos : games.positions) {
    Played_Game game;
    game.fen = fen_write(pos);
    const bool out = held_out(game, 10);
    held += out;
    game.moves = {"any"};  // the other games from this start go the same way
    game.white_result = 0;
    EXPECT_EQ(held_out(game, 10), out) << game.fen;
    EXPECT_FALSE(held_out(game, 0));
    EXPECT_TRUE(held_out(game, 1));
  }
  EXPECT_GT(held, int(games.positions.size()) / 20);
  EXPECT_LT(held, int(games.positions.size()) / 5);
}

// A model with a few known weights in score units.
Model known_model() {
  Model m;
  m.weights.assign(Weight_Count, 0.0);
  m.scale = 1.0 / 150;
  for (int half : {0, Half_Size}) {
    m.weights[half + Men_Index] = 100;
    m.weights[half + Balance_Index] = -3;
  }
  m.weights[First_King_Index] = 250;
  m.weights[Half_Size + First_King_Index] = 350;
  return m;
}

TEST(Fit, RecoversKnownWeightsFromTheirResults) {
  const Random_Games games(150, 120, 11);
  const Model truth = known_model();
  Sample_Set train, valid;
  for (std::size_t i = 0; i < games.positions.size(); ++i) {
    Sample_Set& set = i % 10 == 0 ? valid : train;
    set.add(games.positions[i], 0);
    const std::size_t k = set.size() - 1;
    set.white_result[k] = float(1 / (1 + std::exp(-truth.scale * white_value(set, k, truth.weights))));
  }

  Model model;
  model.weights.assign(Weight_Count, 0.0);
  model.scale = truth.scale;
  const double before = mean_loss(valid, model, 2);
  Fit_Options options;
  options.epochs = 12;
  options.batch = 1024;
  options.rate = 2;
  options.threads = 3;
  std::ostringstream log;
  fit(train, valid, model, options, log);
  EXPECT_NE(log.str().find("epoch 12 of 12: training loss"), std::string::npos) << log.str();
  EXPECT_LT(mean_loss(valid, model, 2), before);

  for (int half : {0, Half_Size}) {
    const double men = model.weights[half + Men_Index];
    EXPECT_GT(men, 50) << half;
    EXPECT_LT(men, 200) << half;
    const double balance = model.weights[half + Balance_Index];
    EXPECT_LT(balance, -1) << half;
    EXPECT_GT(balance, -9) << half;
  }

  // The scale that fits the true values best is the true one.
  Model rescaled = truth;
  rescaled.scale = 1.0 / 40;
  fit_scale(train, rescaled, 2);
  EXPECT_NEAR(1 / rescaled.scale, 150, 15);
}

// A result that a feature always predicts drives its weight up without end;
// the penalty holds back every group of weights, not only the patterns.
TEST(Fit, PenaltyHoldsBackEveryWeightGroup) {
  const Random_Games games(40, 200, 13);
  Sample_Set set;
  for (const Pos& pos : games.positions) set.add(pos, 1);
  // Kings on both sides, on many squares, so that the king groups are used.
  for (const char* fen : {"W:WK1,K2,K3,28,33:B18,19,K46", "B:WK10,K40,31:B45,5,20,21", "W:WK15,K23,K36:B7,K30,K44",
                          "B:WK47,K8,34,35:BK29,K12,K13,3"})
    for (int copies = 0; copies < 50; ++copies) {
      Pos pos;
      pos.init_fen(fen);
      set.add(pos, 1);
    }
  struct Group {
    const char* name;
    int first, count;
  };
  const Group groups[] = {{"men", Men_Index, 1},
                          {"first king", First_King_Index, 1},
                          {"further kings", Further_Kings_Index, 1},
                          {"king squares", King_Square_Index, 50},
                          {"king reach", Safe_Reach_Index, 2},
                          {"balance", Balance_Index, 1},
                          {"patterns", Pattern_Index, Half_Size - Pattern_Index}};
  auto fitted = [&](double l2) {
    Model model;
    model.weights.assign(Weight_Count, 0.0);
    Fit_Options options;
    options.epochs = 6;
    options.batch = 256;
    options.rate = 2;
    options.l2 = l2;
    options.threads = 2;
    std::ostringstream log;
    fit(set, Sample_Set(), model, options, log);
    return model;
  };
  const Model free = fitted(0), held = fitted(1e-2);
  for (const Group& g : groups)
    for (int half : {0, Half_Size}) {
      double free_size = 0, held_size = 0;
      for (int i = half + g.first; i < half + g.first + g.count; ++i) {
        free_size += std::abs(free.weights[i]);
        held_size += std::abs(held.weights[i]);
      }
      EXPECT_GT(free_size, 0) << g.name << " " << half;  // the group was fitted at all
      EXPECT_LT(held_size, 0.8 * free_size) << g.name << " " << half;
    }
}

TEST(Fit, WrittenFileGivesTheEvaluationItPredicts) {
  const Random_Games games(30, 200, 5);
  Model model = known_model();
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> small(-20, 20);
  for (double& w : model.weights) w += small(rng);  // fractions round, so rounding is exercised
  model.weights[King_Square_Index] = 1000;        // beyond 16 bits in file units
  model.weights[Half_Size + King_Square_Index] = -1000;

  const std::vector<std::int32_t> file = file_weights(model);
  Temp_Dir dir;
  save_weights(dir.file("eval"), file);
  load_weights(dir.file("eval"));
  EXPECT_EQ(Weights[King_Square_Index], 32767);
  EXPECT_EQ(Weights[Half_Size + King_Square_Index], -32768);
  EXPECT_EQ(Weights[Men_Index], std::lround(model.weights[Men_Index] * 60));

  Sample_Set set;
  int scaled = 0;
  for (const Pos& pos : games.positions) {
    set.add(pos, 0.5);
    const std::size_t i = set.size() - 1;
    const int white_eval = pos.turn == White ? eval(pos) : -eval(pos);
    ASSERT_EQ(white_score(set, i, file), white_eval) << fen_write(pos);
    scaled += set.scale_shift[i] != 0;
  }
  EXPECT_GT(scaled, 0);  // some positions went through the drawish scaling
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the training script on `repo` into `work` with a few games at small
// depth; returns its exit code, its output in `log`.
int run_generations(const std::string& repo, const std::string& work, std::string& log) {
  const std::string out = work + ".log";
  const std::string cmd = "GAMES=4 MEASURE=2 CONCURRENCY=2 DEPTH=2 BITBASES=3 FIT_OPTIONS='--epochs 2' timeout -k 5 300 " +
                          std::string(ORVO_SOURCE_DIR) + "/tools/train/generations.sh '" + repo + "' '" +
                          ORVO_BINARY_DIR + "' '" + work + "' 1 1 > '" + out + "' 2>&1 < /dev/null";
  const int status = std::system(cmd.c_str());
  log = slurp(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One generation of the training script with the repository's own settings
// (book and bitbases on) plays every game, fits and measures; with a data
// file the settings call for missing, the run fails and marks no step done.
TEST(Generations, ShortRunPlaysEveryGameAndAFailedStepStaysUndone) {
  Temp_Dir dir;
  std::string log;
  ASSERT_EQ(run_generations(ORVO_SOURCE_DIR, dir.file("work"), log), 0) << log;
  const std::string play = slurp(dir.file("work/g1/play.log"));
  EXPECT_NE(play.find("Finished 4 games"), std::string::npos) << play;
  EXPECT_EQ(play.find("Not played"), std::string::npos) << play;
  EXPECT_TRUE(std::filesystem::exists(dir.file("work/g1/games.pdn.done")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("work/g1/data/eval")));
  EXPECT_NE(slurp(dir.file("work/g1/vs-best.log")).find("Score of g1 vs g0: "), std::string::npos);
  EXPECT_NE(log.find(" (score "), std::string::npos) << log;  // kept or dropped on its score

  // The same repository without its book, which orvo.ini asks for.
  const std::filesystem::path repo = dir.file("repo");
  std::filesystem::create_directories(repo / "data");
  std::filesystem::copy_file(ORVO_SOURCE_DIR "/orvo.ini", repo / "orvo.ini");
  for (const char* name : {"material.txt", "openings"})
    std::filesystem::copy_file(std::filesystem::path(ORVO_SOURCE_DIR) / "data" / name, repo / "data" / name);
  std::filesystem::create_directory_symlink(ORVO_SOURCE_DIR "/data/bb", repo / "data" / "bb");
  EXPECT_NE(run_generations(repo.string(), dir.file("broken"), log), 0) << log;
  EXPECT_NE(log.find("could not start the game"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir.file("broken/g1/games.pdn.done")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("broken/g1/play.log")));
}

}  // namespace
