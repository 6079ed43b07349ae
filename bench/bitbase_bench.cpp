// Speed of loading the shipped bitbases and of probing them. Run from the
// repository root so that data/bb/ is found.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/settings.h"
#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "front/engine.h"

namespace {

constexpr int Shipped_Pieces = 5;

// Both sides must have a piece and the total may not exceed Shipped_Pieces. The loader and the
// sampler both use this list, so sample never draws from a material that load_shipped did not
// read.
std::vector<int> shipped_materials() {
  std::vector<int> ids;
  for (int id = 0; id < BB_Materials; ++id)
    if (bb_own_has_piece(id) && bb_opp_has_piece(id) && bb_piece_count(id) <= Shipped_Pieces) ids.push_back(id);
  return ids;
}

// Loads the shipped files once; false if they are not there.
bool load_shipped() {
  // The static initializer runs on the first call only, and a failure is remembered too: once one
  // file cannot be read, each later benchmark is skipped without another attempt.
  static bool loaded = [] {
    build_tables();
    for (int id : shipped_materials())
      if (bb_read(BB_Files[id], id, BB_Dir)) return false;
    return true;
  }();
  return loaded;
}

// Random positions of the given piece count, White to move; with `quiet`
// only those without a capture.
std::vector<Board> sample(int pieces, bool quiet) {
  std::mt19937 random(1);
  std::vector<int> ids;
  for (int id : shipped_materials())
    if (bb_piece_count(id) == pieces) ids.push_back(id);
  std::vector<Board> positions;
  while (positions.size() < 4096) {
    // The material is drawn first and the index second, so a small material is as likely as a
    // large one. ids must not be empty, since a remainder by zero is undefined; pieces has to be a
    // count that some shipped material has.
    int id = ids[random() % ids.size()];
    Board pos;
    // An index without a position is dropped, and the next round draws a new material as well.
    if (!bb_position(id, std::uint32_t(random() % bb_size(id)), pos)) continue;
    List captures;
    gen_captures(captures, pos);
    if (quiet && captures.size() > 0) continue;
    positions.push_back(pos);
  }
  return positions;
}

void BM_Load(benchmark::State& state) {
  if (!load_shipped()) return state.SkipWithError("data/bb/ not found (run from the repository root)");
  std::vector<int> ids = shipped_materials();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (int id : ids) {
      // A new BB_File for each read, so no load starts from an earlier one's contents.
      // load_shipped has read the same files before, so these are repeat reads.
      BB_File file;
      benchmark::DoNotOptimize(bb_read(file, id, BB_Dir));
      bytes += file.data.size();
    }
  }
  state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Probe(benchmark::State& state) {
  if (!load_shipped()) return state.SkipWithError("data/bb/ not found (run from the repository root)");
  std::vector<Board> positions = sample(int(state.range(0)), false);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bb_probe(positions[i]));
    i = (i + 1) % positions.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Probe)->Arg(3)->Arg(4)->Arg(5);

void BM_Probe_Quiet(benchmark::State& state) {
  if (!load_shipped()) return state.SkipWithError("data/bb/ not found (run from the repository root)");
  std::vector<Board> positions = sample(int(state.range(0)), true);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bb_probe_quiet(positions[i]));
    i = (i + 1) % positions.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Probe_Quiet)->Arg(5);

void BM_Index(benchmark::State& state) {
  if (!load_shipped()) return state.SkipWithError("data/bb/ not found (run from the repository root)");
  std::vector<Board> positions = sample(5, false);
  std::size_t i = 0;
  for (auto _ : state) {
    const Board& pos = positions[i];
    // bb_material is called inside the timed loop, so the result covers finding the material as
    // well as the index.
    benchmark::DoNotOptimize(bb_index(bb_material(pos), pos));
    i = (i + 1) % positions.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Index);

}  // namespace
