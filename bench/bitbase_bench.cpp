// Speed of loading the bitbases and of probing them: the shipped files of up
// to five pieces, and the six-piece ones where they have been made. Run from
// the repository root so that data/bb/ is found.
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

std::vector<int> materials(int pieces) {
  std::vector<int> ids;
  for (int id = 0; id < BB_Materials; ++id)
    if (bb_own_has_piece(id) && bb_opp_has_piece(id) && bb_piece_count(id) <= pieces) ids.push_back(id);
  return ids;
}

// Loads the files once; false if the shipped ones are not there. The
// six-piece files are loaded when they are all there.
bool load_shipped() {
  static bool loaded = [] {
    build_tables();
    for (int id : materials(Shipped_Pieces))
      if (bb_read(BB_Files[id], id, BB_Dir)) return false;
    std::vector<BB_File> six;
    for (int id : materials(BB_Max_Pieces)) {
      if (bb_piece_count(id) < BB_Max_Pieces) continue;
      if (bb_read(six.emplace_back(), id, BB_Dir)) return true;  // not all there: up to five pieces
    }
    for (BB_File& f : six) BB_Files[f.id] = std::move(f);
    return true;
  }();
  return loaded;
}

bool loaded(int pieces) {
  for (int id : materials(pieces))
    if (BB_Files[id].size == 0) return false;
  return true;
}

// Random positions of the given piece count, White to move; with `quiet`
// only those without a capture.
std::vector<Board> sample(int pieces, bool quiet) {
  std::mt19937 random(1);
  std::vector<int> ids;
  for (int id : materials(pieces))
    if (bb_piece_count(id) == pieces) ids.push_back(id);
  std::vector<Board> positions;
  while (positions.size() < 4096) {
    int id = ids[random() % ids.size()];
    Board pos;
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
  std::vector<int> ids = materials(Shipped_Pieces);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (int id : ids) {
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
  if (!loaded(int(state.range(0)))) return state.SkipWithError("these files have not been made");
  std::vector<Board> positions = sample(int(state.range(0)), false);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bb_probe(positions[i]));
    i = (i + 1) % positions.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Probe)->Arg(3)->Arg(4)->Arg(5)->Arg(6);

void BM_Probe_Quiet(benchmark::State& state) {
  if (!load_shipped()) return state.SkipWithError("data/bb/ not found (run from the repository root)");
  if (!loaded(int(state.range(0)))) return state.SkipWithError("these files have not been made");
  std::vector<Board> positions = sample(int(state.range(0)), true);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bb_probe_quiet(positions[i]));
    i = (i + 1) % positions.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Probe_Quiet)->Arg(5)->Arg(6);

void BM_Index(benchmark::State& state) {
  if (!load_shipped()) return state.SkipWithError("data/bb/ not found (run from the repository root)");
  std::vector<Board> positions = sample(5, false);
  std::size_t i = 0;
  for (auto _ : state) {
    const Board& pos = positions[i];
    benchmark::DoNotOptimize(bb_index(bb_material(pos), pos));
    i = (i + 1) % positions.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Index);

}  // namespace
