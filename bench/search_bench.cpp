// The search on one thread: a fixed-depth search of the start position and the
// quiescence search of positions with captures and promotions.
#include <benchmark/benchmark.h>

#include "base/settings.h"
#include "board/pos.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "search/driver.h"
#include "search/parallel.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

// Tables, weights (data/eval, from the repository root) and a search without book,
// bitbases or worker threads.
void prepare_search() {
  static bool ready = [] {
    build_tables();
    settings::set("book", "false");
    settings::set("bb-size", "0");
    settings::set("threads", "1");
    settings::set("tt-size", "20");
    settings::update();
    eval_init();
    tt.set_size();
    return true;
  }();
  (void)ready;
}

void BM_SearchStartPosition(benchmark::State& state) {
  prepare_search();
  Pos pos;
  pos.init_fen("W:W31-50:B1-20");
  std::int64_t nodes = 0;
  for (auto _ : state) {
    tt.clear();
    search_input.init();
    search_input.book = false;
    search_input.depth = int(state.range(0));
    search(pos);
    nodes += search_output.node_count;
  }
  state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchStartPosition)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_Quiescence(benchmark::State& state) {
  prepare_search();
  const char* const fens[] = {
      "W:W24,25,34,35,41,42,47,48:B1,3,8-10,18,27,28,30",
      "B:W23,26,27,29-31,33-35,37-39,41,43-45,47-50:B1,2,4,6-14,16-20,22,25",
      "W:WK1,45:B12,18,28,29,39,40",
  };
  Search_Local& local = search_locals[0];
  start_search_threads();
  std::int64_t nodes = 0;
  for (auto _ : state) {
    for (const char* fen : fens) {
      local.pos.init_fen(fen);
      local.ply = 0;
      Line line;
      std::int64_t before = local.node_count.load();
      benchmark::DoNotOptimize(local.quiescence(-2000, 2000, line));
      nodes += local.node_count.load() - before + 1;
    }
  }
  end_search_threads();
  state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Quiescence);

}  // namespace
