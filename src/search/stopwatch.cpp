#include "search/stopwatch.h"

#include <chrono>

namespace {

constexpr double Ticks_Per_Second = 10'000'000.0;

// Monotonic, so that a change of the system time never disturbs the clock
// of a search.
std::int64_t now_ticks() {
  using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  return std::chrono::duration_cast<Tick>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Stopwatch::start() {
  start_tick = now_ticks();
  running = true;
}

void Stopwatch::stop() {
  if (running) elapsed += (now_ticks() - start_tick) / Ticks_Per_Second;
  running = false;
}

double Stopwatch::time() const {
  return running ? elapsed + (now_ticks() - start_tick) / Ticks_Per_Second : elapsed;
}
