// Speed of the static evaluation over positions from random games, with
// random weights (so that no term is skipped or cancels out).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "board/gen.h"
#include "board/text.h"
#include "eval/eval.h"
#include "eval/features.h"
#include "eval/weights.h"
#include "front/engine.h"

namespace {

struct Eval_Positions {
  std::vector<Board> men_only, with_kings;

  Eval_Positions() {
    build_tables();
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> bytes(Weights_File_Bytes);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(rng));
    decode_weights(bytes);
    Pos pos;
    List list;
    while (men_only.size() < 4096 || with_kings.size() < 4096) {
      pos.init_fen(Start_FEN);
      for (int ply = 0; ply < 200; ++ply) {
        (pos.kings ? with_kings : men_only).push_back(pos);
        gen_moves(list, pos);
        if (list.size() == 0 || pos.reversible >= 50) break;
        pos.play(list.move(std::uniform_int_distribution<int>(0, list.size() - 1)(rng)));
      }
    }
    men_only.resize(4096);
    with_kings.resize(4096);
  }
};

const Eval_Positions& positions() {
  static const Eval_Positions p;
  return p;
}

// Full positions built outside the timed loop, visited in a cycle of 4096
// different positions so that the weight lookups are not all cache hits.
void run(benchmark::State& state, const std::vector<Board>& boards) {
  std::vector<Pos> set(boards.size());
  for (std::size_t i = 0; i < boards.size(); ++i) set[i].init(boards[i]);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(eval(set[i]));
    i = (i + 1) & (set.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EvalMenOnly(benchmark::State& state) { run(state, positions().men_only); }
void BM_EvalWithKings(benchmark::State& state) { run(state, positions().with_kings); }
void BM_ListFeatures(benchmark::State& state) {
  std::vector<Pos> set(256);
  for (std::size_t i = 0; i < set.size(); ++i) set[i].init(positions().with_kings[i]);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list_features(set[i]));
    i = (i + 1) & (set.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EvalMenOnly);
BENCHMARK(BM_EvalWithKings);
BENCHMARK(BM_ListFeatures);

}  // namespace
