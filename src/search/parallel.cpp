/*
 * Runs one search on several threads that share the transposition table but keep their own
 * position, history and counters. The calling thread uses slot 0 and deepens step by step; helpers
 * search the same root on their own copies, leave out some depths and publish each iteration they
 * complete. In count_node the main thread gives up an iteration once a helper has published one at
 * least as deep. A search calls start_search_threads, then start_helpers, and finally
 * end_search_threads, which stops and joins the helpers.
 */
#include "search/parallel.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "base/exit.h"
#include "base/settings.h"

Search_Hooks search_hooks;
Finished_Iteration finished_iteration;
Search_Local search_locals[settings::Max_Threads];
std::atomic<bool> search_stop{false};
std::mutex io_mutex;

// Read anew at start, summing and joining, so the setting must not change during a search: a
// smaller value at the end would leave helpers unjoined.
int search_threads() {
  int threads = settings::threads;
  assert(threads >= 1 && threads <= settings::Max_Threads);
  return threads;
}

// Helper 3 has size 2 and phase 0: depth 1 gives 1 / 2 = 0 and is searched, 2 and 3 give 1 and are
// skipped, 4 and 5 are searched again. The index must be at least 1.
bool helper_skips(int index, int depth) {
  // Helper i uses pattern (i - 1) mod 20: a block of `size` depths searched, the next
  // `size` skipped, starting at `phase`.
  static constexpr int Size[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  static constexpr int Phase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
  const int k = (index - 1) % 20;
  return (depth + Phase[k]) / Size[k] % 2 != 0;
}

void Finished_Iteration::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = Result{};
  depth_.store(0, std::memory_order_release);
}

void Finished_Iteration::publish(const Result& result) {
  // The driver plays moves[0] of an adopted result, so an empty line must never get in.
  if (result.line.count == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // At equal depth the first result stays.
  if (result.depth <= result_.depth) return;
  result_ = result;
  depth_.store(result.depth, std::memory_order_release);
}

Finished_Iteration::Result Finished_Iteration::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

void Search_Local::init(int entry) {
  index = entry;
  main = (index == 0);
  ply = 0;
  root_depth = No_Iteration;
  node_count.store(0, std::memory_order_relaxed);
  leaf_count.store(0, std::memory_order_relaxed);
  ply_sum.store(0, std::memory_order_relaxed);
  history.clear();
}

int Search_Local::search_root(const Pos& root_pos, List& list, int depth, int guess, Line& line) {
  // Abort and Iteration_Finished unwind past undo_move, so an earlier search may have left the
  // position deep in the tree.
  pos.copy_from(root_pos);
  ply = 0;
  root_depth = depth;

  const bool narrow = depth >= Aspiration_Depth && is_ordinary(guess);
  int delta = Aspiration_Window;
  int alpha = narrow ? std::max(guess - delta, -Root_Window) : -Root_Window;
  int beta = narrow ? std::min(guess + delta, Root_Window) : Root_Window;
  int score;
  for (;;) {
    score = search_root_window(list, depth, alpha, beta, line);
    if (score <= alpha && alpha > -Root_Window) {
      // The failed side is widened from the guess, not from the returned score: guess - d, then
      // guess - 4d, then guess - 16d, until it reaches the full window. The other side keeps its
      // bound.
      delta *= 4;
      alpha = std::max(guess - delta, -Root_Window);
    } else if (score >= beta && beta < Root_Window) {
      delta *= 4;
      beta = std::min(guess + delta, Root_Window);
    } else {
      break;
    }
  }
  root_depth = No_Iteration;
  return score;
}

int Search_Local::search_root_window(List& list, int depth, int alpha, int beta, Line& line) {
  Node node;
  node.start(alpha, beta, depth, true, true);
  // The loop walks this copy, since moving a new best move to the front of the caller's list would
  // shift the indices. The reordered list serves the next window or depth.
  node.list = list;

  while (node.next < node.list.size()) {
    if (main) search_hooks.root_move(node.searched == 0);
    Move move = node.list.move(node.next);
    Line child;
    int v = search_move(move, node, child);
    // A score at or below alpha is only a bound: the move is not reported as the best.
    if (node.record(move, v, child) && v > alpha) {
      int at = list.find(move);
      if (at > 0) list.move_to_front(at);
      if (main) search_hooks.update_root(move, v, depth, node.line);
      if (v >= beta) break;
    }
    node.next++;
  }
  line = node.line;
  return node.best_score;
}

void* Search_Local::helper_main(void* local) {
  static_cast<Search_Local*>(local)->helper_loop();
  return nullptr;
}

void Search_Local::helper_loop() {
  try {
    int guess = Score_None;
    for (int d = 1; d <= max_depth; d++) {
      // The last depth is never skipped.
      if (d == max_depth || !helper_skips(index, d)) {
        Finished_Iteration::Result result;
        result.depth = d;
        result.score = search_root(root, root_list, d, guess, result.line);
        guess = result.score;
        finished_iteration.publish(result);
      }
    }
  } catch (const Abort&) {
    // The search is over.
  }
}

void start_search_threads(const Search_Hooks& hooks) {
  // All of this must precede the first node: a leftover stop flag would raise Abort, a leftover
  // finished depth Iteration_Finished.
  search_hooks = hooks;
  search_stop.store(false);
  finished_iteration.clear();
  int threads = search_threads();
  for (int i = 0; i < threads; i++) search_locals[i].init(i);
}

void Search_Local::start_helper(const Pos& root_pos, const List& list, int depth) {
  assert(!main && !thread_running);
  root.copy_from(root_pos);
  root_list = list;
  max_depth = depth;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, Worker_Stack_Size);
  int error = pthread_create(&thread, &attributes, helper_main, this);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "unable to start a search thread: %s\n", std::strerror(error));
    exit_process(1);
  }
  thread_running = true;
}

void start_helpers(const Pos& root, const List& list, int max_depth) {
  int threads = search_threads();
  for (int i = 1; i < threads; i++) search_locals[i].start_helper(root, list, max_depth);
}

void end_search_threads() {
  search_stop.store(true);
  int threads = search_threads();
  for (int i = 1; i < threads; i++) {
    Search_Local& local = search_locals[i];
    // A search aborted before start_helpers has no threads to join.
    if (local.thread_running) {
      pthread_join(local.thread, nullptr);
      local.thread_running = false;
    }
  }
}

namespace {

std::int64_t sum(std::atomic<std::int64_t> Search_Local::*counter) {
  std::int64_t total = 0;
  int threads = search_threads();
  for (int i = 0; i < threads; i++)
    total += (search_locals[i].*counter).load(std::memory_order_relaxed);
  return total;
}

}  // namespace

std::int64_t total_nodes() { return sum(&Search_Local::node_count); }
std::int64_t total_leaves() { return sum(&Search_Local::leaf_count); }
std::int64_t total_ply_sum() { return sum(&Search_Local::ply_sum); }

// Node counts are kept, so speed covers the whole search while the average leaf depth restarts
// with each iteration.
void clear_leaf_counts() {
  int threads = search_threads();
  for (int i = 0; i < threads; i++) {
    search_locals[i].leaf_count.store(0, std::memory_order_relaxed);
    search_locals[i].ply_sum.store(0, std::memory_order_relaxed);
  }
}
