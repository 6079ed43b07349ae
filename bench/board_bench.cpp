// Move generation and make/unmake over a fixed set of positions.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "board/gen.h"
#include "board/perft.h"
#include "board/text.h"
#include "front/engine.h"

namespace {

// Positions from the opening to king endings, reached by seeded random play.
const std::vector<Pos>& sample_positions() {
  // Built on the first call and shared by the benchmarks here; that call also runs build_tables
  // before any position is set up.
  static const std::vector<Pos> positions = [] {
    build_tables();
    std::vector<Pos> out;
    std::mt19937 rng(1);
    for (int game = 0; game < 64; ++game) {
      Pos pos;
      pos.init_fen(Start_FEN);
      for (int ply = 0; ply < 120; ++ply) {
        List list;
        gen_moves(list, pos);
        if (list.size() == 0) break;
        // Plies 0, 8 and so on up to 112 are kept, so a game gives at most 15 positions and the 64
        // games at most 960. The start position is in the set 64 times. The break above comes
        // first, so each stored position has a legal move.
        if (ply % 8 == 0) out.push_back(pos);
        pos.play(list.move(int(rng() % list.size())));
      }
    }
    return out;
  }();
  return positions;
}

void BM_GenMoves(benchmark::State& state) {
  const auto& positions = sample_positions();
  List list;
  std::int64_t moves = 0;
  for (auto _ : state) {
    for (const Pos& pos : positions) {
      gen_moves(list, pos);
      moves += list.size();
    }
    benchmark::DoNotOptimize(list.count);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(positions.size()));
  state.counters["moves"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenMoves);

// The count that bulk perft takes at its last ply.
void BM_CountMoves(benchmark::State& state) {
  const auto& positions = sample_positions();
  std::int64_t moves = 0;
  for (auto _ : state)
    for (const Pos& pos : positions) moves += count_moves(pos);
  benchmark::DoNotOptimize(moves);
  state.SetItemsProcessed(state.iterations() * std::int64_t(positions.size()));
}
BENCHMARK(BM_CountMoves);

// The child key that the search prefetches the table bucket with.
void BM_KeyAfter(benchmark::State& state) {
  const auto& positions = sample_positions();
  std::vector<List> lists(positions.size());
  // Lists are made before the timed loop, so that move generation is not part of the result.
  for (size_t i = 0; i < positions.size(); ++i) gen_moves(lists[i], positions[i]);
  std::int64_t made = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < positions.size(); ++i) {
      for (int j = 0; j < lists[i].size(); ++j) benchmark::DoNotOptimize(positions[i].key_after(lists[i].move(j)));
      made += lists[i].size();
    }
  }
  state.SetItemsProcessed(made);
}
BENCHMARK(BM_KeyAfter);

// Taking every move of a list best-first, as a node that searches them all does.
void BM_PickAll(benchmark::State& state) {
  const auto& positions = sample_positions();
  std::vector<List> lists(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    gen_moves(lists[i], positions[i]);
    // The low part, 255 - j, breaks ties in favour of the earlier move and keeps scores distinct
    // while j is below 256. A remainder of 5 at j = 2 gives 5 * 256 + 253 = 1533.
    for (int j = 0; j < lists[i].size(); ++j) lists[i].set_score(j, int(lists[i].move(j) % 4096) * 256 + 255 - j);
  }
  std::int64_t picked = 0;
  for (auto _ : state) {
    for (const List& original : lists) {
      // Picking works on a copy, so each pass starts from the same order; the copying is timed
      // too.
      List list = original;
      for (int j = 0; j < list.size(); ++j) list.pick_best(j);
      benchmark::DoNotOptimize(list.moves[0]);
      picked += list.size();
    }
  }
  state.SetItemsProcessed(picked);
}
BENCHMARK(BM_PickAll);

void BM_DoUndo(benchmark::State& state) {
  // A copy of its own, because do_move changes the positions and the shared set is const.
  std::vector<Pos> positions = sample_positions();
  std::vector<List> lists(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) gen_moves(lists[i], positions[i]);
  std::int64_t made = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < positions.size(); ++i) {
      Pos& pos = positions[i];
      for (int j = 0; j < lists[i].size(); ++j) {
        Undo undo;
        pos.do_move(lists[i].move(j), undo);
        benchmark::DoNotOptimize(pos);  // the whole made position, not just its key
        // The next move in the list was generated for the position before this one, so that
        // position must be restored first.
        pos.undo_move(undo);
      }
      made += lists[i].size();
    }
  }
  state.SetItemsProcessed(made);
}
BENCHMARK(BM_DoUndo);

void BM_PerftStart(benchmark::State& state) {
  // Called only for its side effect: the first call runs build_tables, which this benchmark would
  // otherwise miss when run alone.
  sample_positions();
  Pos pos;
  pos.init_fen(Start_FEN);
  std::uint64_t nodes = 0;
  for (auto _ : state) nodes += perft(pos, int(state.range(0)), state.range(1) != 0);
  state.SetItemsProcessed(std::int64_t(nodes));
}
BENCHMARK(BM_PerftStart)->Args({6, 0})->Args({6, 1})->Unit(benchmark::kMillisecond);

}  // namespace
