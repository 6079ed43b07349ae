#pragma once
// A lock for the short critical sections of the parallel search (taking a move at a
// split point, recording a result, pushing a split point). Waiting threads spin
// instead of sleeping in the kernel: the sections last a few hundred cycles, far less
// than a sleep and a wake-up. A waiter that spins long yields the processor, so that
// a holder that was preempted (more threads than cores) gets to finish.

#include <sched.h>

#include <atomic>

// One step of a wait by spinning: a pause for the processor, and after a
// long spin a yield, so that when there are more runnable threads than cores
// the thread being waited for gets to run. With a free core the yield returns
// at once.
constexpr int Spins_Before_Yield = 1024;

inline void spin_wait(int& spins) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
  if (++spins >= Spins_Before_Yield) {
    spins = 0;
    sched_yield();
  }
}

class Spin_Lock {
 public:
  void lock() {
    int spins = 0;
    while (locked.exchange(true, std::memory_order_acquire)) {
      while (locked.load(std::memory_order_relaxed)) spin_wait(spins);
    }
  }
  bool try_lock() { return !locked.load(std::memory_order_relaxed) && !locked.exchange(true, std::memory_order_acquire); }
  void unlock() { locked.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked{false};
};
