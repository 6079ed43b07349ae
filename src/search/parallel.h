#pragma once
// Search threads. Search thread 0 is the thread that called search; with more than one
// thread, threads - 1 helpers exist while a search runs. Every helper runs an iterative
// deepening of its own from the root over the shared transposition table, so that what
// one thread finds and stores, the others meet as table hits and move orders. Helpers
// skip depths in staggered patterns, so that at any moment the threads spread over the
// current depth and the next ones. Thread 0 alone owns the clock, the search lines and
// the result. A helper that completes an iteration deeper than any completed before
// publishes it (Finished_Iteration); thread 0, on its way to that depth or searching it,
// gives up its own iteration (Iteration_Finished), takes the helper's result as its own
// and goes on with the next depth.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/settings.h"
#include "board/pos.h"
#include "search/alpha_beta.h"
#include "search/line.h"
#include "search/ordering.h"
#include "search/records.h"

// Stack of a helper thread: room for the deepest recursion of the search (a hundred
// alpha-beta frames with their move lists and lines) with a wide margin.
constexpr std::size_t Worker_Stack_Size = 32 << 20;

// The window of every iteration at the root, and of the root moves' pre-scoring.
constexpr int Root_Window = Score_Win;
// From this depth on an iteration starts with a narrow window around the score of the
// one before: most root moves are then refuted sooner. Each failure widens it fourfold.
constexpr int Aspiration_Depth = 5;
constexpr int Aspiration_Window = 20;

// Raised on thread 0 when a helper has completed the iteration thread 0 is searching, or
// a deeper one: it unwinds thread 0 to its iterative deepening, the helpers go on.
struct Iteration_Finished {};

// The deepest iteration completed by a helper in the running search: its depth, best
// move, exact score (the root window is the full window) and line from the root.
class Finished_Iteration {
 public:
  struct Result {
    int depth = 0;
    int score = 0;
    Line line;
  };

  // Forgets the previous search's result.
  void clear();
  // Keeps `result` when it is deeper than the one kept; a result without a move is not kept.
  void publish(const Result& result);
  // Depth of the result kept, 0 if none; cheap enough for the search to check often.
  int depth() const { return depth_.load(std::memory_order_acquire); }
  // A copy of the result kept.
  Result get() const;

 private:
  mutable std::mutex mutex_;
  Result result_;
  std::atomic<int> depth_{0};
};
extern Finished_Iteration finished_iteration;

class Search_Local {
 public:
  pthread_t thread{};  // the helper thread on this entry, while a search runs
  bool thread_running = false;
  bool main = false;

  alignas(64) Pos pos;
  int ply = 0;
  Undo undo[Max_Ply + 1];
  History history;

  // Read by other threads for the totals while this thread counts; on a cache line
  // of their own.
  alignas(64) std::atomic<std::int64_t> node_count{0};
  std::atomic<std::int64_t> leaf_count{0};
  std::atomic<std::int64_t> ply_sum{0};

  // Resets the entry (counters, history) for a new search.
  void init(int index);
  // Starts the helper thread of this entry (not entry 0), iterating from `root` over a
  // copy of `list` up to `max_depth`.
  void start_helper(const Pos& root, const List& list, int max_depth);

  // One iteration at the root: the moves of `list` in order, searched from `root` at
  // `depth`. With `guess`, the score of the iteration before, an ordinary score and
  // `depth` at least Aspiration_Depth, the window starts Aspiration_Window either side of
  // it and widens on every failure until the score lies inside; otherwise it is the root
  // window. Each new best move inside the window goes to the front of `list`; on thread 0
  // it is also reported through the hooks. Returns the exact best score, its line in
  // `line`. Abort passes through, and on thread 0 Iteration_Finished.
  int search_root(const Pos& root, List& list, int depth, int guess, Line& line);

  // One pass over the root moves with the window alpha..beta: a score at or below alpha
  // is an upper bound, at or above beta a lower bound.
  int search_root_window(List& list, int depth, int alpha, int beta, Line& line);

  // The search below the root.
  int alpha_beta(int alpha, int beta, int depth, bool prune, Line& line);
  int quiescence(int alpha, int beta, Line& line);
  int search_move(Move move, const Node& node, Line& line);
  int reduction(Move move, const Node& node) const;
  void do_move(Move move);
  void undo_move();
  void leaf();
  int bitbase_score() const;

 private:
  Pos root;        // a helper's root position
  List root_list;  // a helper's root moves, in its own order
  int index = 0;
  int max_depth = 0;
  // Thread 0's iteration in progress; a helper's finished iteration this deep or deeper
  // ends it. No_Iteration, above every depth, outside the iterations.
  static constexpr int No_Iteration = Max_Depth + 1;
  int root_depth = No_Iteration;

  // A helper's iterative deepening, until the search stops or the depth limit is done.
  // Every helper searches the limit itself, whatever depths it skips before: a helper
  // that skipped it would end while thread 0 still searches its last and longest
  // iteration, leaving its core idle when thread 0 most needs the table filled.
  static void* helper_main(void* local);
  void helper_loop();
  void count_node();
};

// The thread table; entry i belongs to search thread i.
extern Search_Local search_locals[settings::Max_Threads];

// The global stop: set, it makes every search thread raise Abort within 256 of its nodes.
extern std::atomic<bool> search_stop;

// Keeps console checks and search lines of different threads apart; the console
// mailbox's lock is taken inside it.
extern std::mutex io_mutex;

// Number of search threads of the running search (the threads setting).
int search_threads();

// Whether depth d is one that helper `index` (1 ...) skips: helpers 1 and 2 search the
// even and the odd depths, the next ones every second pair, triple or quadruple of
// depths, each in another phase, so that the threads spread over several depths.
bool helper_skips(int index, int depth);

// What the tree search hands up to the search that drives it: the console and clock
// check, made every 4096 nodes of each thread, the start of each root move of thread 0
// (`first` for the first of an iteration), and a new best move at the root of thread 0.
// Installed for one search by start_search_threads; without them (the tree search
// called on its own) nothing is checked or reported.
struct Search_Hooks {
  void (*poll)() = [] {};
  void (*root_move)(bool first) = [](bool) {};
  void (*update_root)(Move move, int score, int depth, const Line& line) = [](Move, int, int, const Line&) {};
};
extern Search_Hooks search_hooks;

// Start of a search: install the hooks, clear the stop and reset the entries.
void start_search_threads(const Search_Hooks& hooks = {});
// Starts the helpers (with more than one thread), each iterating from `root` over a copy
// of `list` up to `max_depth`.
void start_helpers(const Pos& root, const List& list, int max_depth);
// End of a search: set the stop and join the helpers.
void end_search_threads();

// Totals over the threads (read while they keep counting).
std::int64_t total_nodes();
std::int64_t total_leaves();
std::int64_t total_ply_sum();
void clear_leaf_counts();
