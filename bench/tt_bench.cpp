// Transposition-table probe and store, for tables that fit the caches and
// tables that do not. The argument is the table size as a power of two.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "search/tt.h"

namespace {

// Cheap key stream, so that the loop measures the table and not the keys.
struct Key_Stream {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

constexpr std::uint64_t Seed = 0x9E3779B97F4A7C15ull;

void fill(TT& table, std::size_t count) {
  Key_Stream keys{Seed};
  for (std::size_t i = 0; i < count; i++) table.store(keys.next(), 1, int(i % 20), TT_Exact, 0);
}

void BM_TT_Store(benchmark::State& state) {
  TT table;
  table.set_size(std::size_t{1} << state.range(0));
  Key_Stream keys{Seed};
  int depth = 0;
  for (auto _ : state) {
    table.store(keys.next(), 0x123, depth, TT_Lower, 17);
    depth = (depth + 1) & 15;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TT_ProbeHit(benchmark::State& state) {
  TT table;
  const std::size_t size = std::size_t{1} << state.range(0);
  table.set_size(size);
  const std::size_t stored = size / 4;  // few enough that nearly all survive
  fill(table, stored);
  Key_Stream keys{Seed};
  std::size_t i = 0;
  int move, depth, flags, score, hits = 0;
  for (auto _ : state) {
    hits += table.probe(keys.next(), move, depth, flags, score);
    if (++i == stored) {
      keys.state = Seed;
      i = 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_TT_ProbeMiss(benchmark::State& state) {
  TT table;
  table.set_size(std::size_t{1} << state.range(0));
  fill(table, table.size());
  Key_Stream keys{~Seed};
  int move, depth, flags, score, hits = 0;
  for (auto _ : state) hits += table.probe(keys.next(), move, depth, flags, score);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_TT_Store)->Arg(16)->Arg(20)->Arg(24);
BENCHMARK(BM_TT_ProbeHit)->Arg(16)->Arg(20)->Arg(24);
BENCHMARK(BM_TT_ProbeMiss)->Arg(16)->Arg(20)->Arg(24);
