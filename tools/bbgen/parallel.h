// Runs work over a range split into chunks that the threads take in turn.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Calls body(begin, end) for consecutive chunks of [0, count) on `threads` threads.
template <class Body>
void parallel_chunks(std::uint64_t count, int threads, std::uint64_t chunk, Body body) {
  std::atomic<std::uint64_t> next{0};
  auto work = [&] {
    for (;;) {
      std::uint64_t begin = next.fetch_add(chunk);
      if (begin >= count) return;
      body(begin, std::min(count, begin + chunk));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}
