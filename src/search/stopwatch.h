// The search stopwatch.
#pragma once

#include <cstdint>

// Elapsed seconds over one or more runs, from a monotonic clock.
struct Stopwatch {
  double elapsed = 0.0;     // seconds of earlier runs
  bool running = false;
  std::int64_t start_tick = 0;  // 100 ns ticks at the last start

  void reset() {
    elapsed = 0.0;
    running = false;
  }
  void start();
  void stop();
  double time() const;
};
