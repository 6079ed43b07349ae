// Shared helpers of the evaluation tests: table set-up, scratch files and
// weight tables made inside the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/gen.h"
#include "board/pos.h"
#include "board/text.h"
#include "eval/weights.h"
#include "front/engine.h"

inline void init_tables() {
  static const bool done = [] {
    build_tables();
    return true;
  }();
  (void)done;
}

// A scratch directory removed at the end of the test.
class Temp_Dir {
 public:
  Temp_Dir() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("orvo-eval-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~Temp_Dir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes the table to a file and loads it through the file reader.
inline void load_table(const std::vector<std::int32_t>& weights) {
  Temp_Dir dir;
  save_weights(dir.file("eval"), weights);
  load_weights(dir.file("eval"));
}

// A table with one weight set in each half.
inline std::vector<std::int32_t> single_weight(int index, std::int32_t opening, std::int32_t ending) {
  std::vector<std::int32_t> w(Weight_Count, 0);
  w[index] = opening;
  w[Half_Size + index] = ending;
  return w;
}

inline std::vector<std::int32_t> random_weights(std::mt19937& rng) {
  std::uniform_int_distribution<int> value(-32768, 32767);
  std::vector<std::int32_t> w(Weight_Count);
  for (auto& x : w) x = value(rng);
  return w;
}

// Calls f(pos) on every position of `games` random games from the start
// position (uniform choice among the legal moves, at most 200 plies each).
template <class F>
void for_random_positions(int games, unsigned seed, F f) {
  init_tables();
  std::mt19937 rng(seed);
  Pos pos;
  List list;
  for (int g = 0; g < games; ++g) {
    pos.init_fen(Start_FEN);
    for (int ply = 0; ply < 200; ++ply) {
      f(static_cast<const Pos&>(pos));
      gen_moves(list, pos);
      if (list.size() == 0 || pos.reversible >= 50) break;
      pos.play(list.move(std::uniform_int_distribution<int>(0, list.size() - 1)(rng)));
    }
  }
}
