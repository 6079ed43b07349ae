#pragma once
// Search threads and split points. Search thread 0 is the thread that called search;
// with more than one thread, threads - 1 workers exist while a search runs and share
// work at split points in the young-brothers-wait manner: a node that has searched one
// move and has at least three left may hand its remaining moves to idle threads.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/settings.h"
#include "board/pos.h"
#include "search/alpha_beta.h"
#include "search/ordering.h"
#include "search/spin_lock.h"

// Stack of a worker thread: room for the deepest recursion of the search (a hundred
// alpha-beta frames with their move lists and lines) with a wide margin.
constexpr std::size_t Worker_Stack_Size = 32 << 20;
// Split points one thread can own at once (one per ply at most).
constexpr int Split_Pool_Size = 100;

struct Split_Point {
  Spin_Lock mutex;                // guards node.next, searched, best_move, best_score, line
  Split_Point* parent = nullptr;  // the master's current split point when this one was made
  Pos pos;
  int ply = 0;
  Node node;
  std::atomic<int> workers{0};    // threads working here, the master included
  std::atomic<bool> stop{false};  // a cutoff here: everyone below must give up
  // Idle threads may still join: set when the split point is made, cleared under the
  // mutex once no move is left to hand out (or a cutoff closed it) and when the master
  // leaves. A record is reused for later split points, so a thread that holds a
  // pointer to one checks this under the mutex before it joins.
  std::atomic<bool> open{false};

  // Records the result of one move searched here (under the mutex).
  void update(Move move, int score, const Line& line);
};

// Never searched: the bottom of every thread's chain. Its stop flag is the global stop;
// its workers count is 1 while a search runs.
extern Split_Point root_sp;

class Search_Local {
 public:
  Spin_Lock mutex;     // guards stack and the idle test made by broadcast
  pthread_t thread{};  // the worker thread on this entry, while a search runs
  bool thread_running = false;
  bool main = false;
  std::atomic<Split_Point*> work{nullptr};  // null: idle; root_sp: busy; else: work offered

  alignas(64) Pos pos;  // written at every move: kept off the line of `work`
  int ply = 0;
  Undo undo[Max_Ply + 1];
  History history;

  // Read by other threads for the totals while this thread counts; on a cache line
  // of their own, away from the fields other threads poll.
  alignas(64) std::atomic<std::int64_t> node_count{0};
  std::atomic<std::int64_t> leaf_count{0};
  std::atomic<std::int64_t> ply_sum{0};

  // Resets the entry (counters, history) for a new search and starts its worker thread
  // (entries other than 0).
  void init(int index);

  // The search below the root.
  int alpha_beta(int alpha, int beta, int depth, bool prune, Line& line);
  int quiescence(int alpha, int beta, Line& line);
  int search_move(Move move, const Node& node, Line& line);
  int reduction(Move move, const Node& node) const;
  void do_move(Move move);
  void undo_move();
  void leaf();
  int bitbase_score() const;

  // Parallel search.
  void idle_loop(Split_Point* sp);
  void join(Split_Point* sp);
  void work_at(Split_Point* sp);
  void split(Node& node);
  void push(Split_Point* sp);
  void pop();
  bool chain_stopped() const;  // a stop flag is set on this thread's chain
  // The thread's current split point is sp or one of sp's ancestors.
  bool is_below(const Split_Point* sp) const;
  // Some thread is idle and may join a split point made here now.
  bool can_split() const;
  // An idle thread waiting below `below` joins, and searches at, a split point of
  // another thread that still has moves to hand out; false if there is none.
  bool join_open_split(const Split_Point* below);

 private:
  int stack_size = 0;
  Split_Point* stack[Max_Ply + 1] = {};
  alignas(64) std::atomic<Split_Point*> current{nullptr};  // top of stack, for other threads
  Split_Point pool[Split_Pool_Size];
  std::atomic<int> pool_size{0};

  void count_node();
};

// The thread table; entry i belongs to search thread i.
extern Search_Local search_locals[settings::Max_Threads];

// Locks, always taken in this order: a split point's mutex, result_mutex, io_mutex, the
// console mailbox's. split_mutex is held only while a split point is set up.
extern Spin_Lock split_mutex;
extern std::mutex result_mutex;
extern std::mutex io_mutex;

// Number of search threads of the running search (the threads setting).
int search_threads();

void broadcast(Split_Point* sp);

// What the tree search hands up to the search that drives it: the console and clock
// check, made every 4096 nodes of each thread and before each split, and a new best
// move at the root. Installed for one search by start_search_threads; without them
// (the tree search called on its own) nothing is checked or reported.
struct Search_Hooks {
  void (*poll)() = [] {};
  void (*update_root)(Move move, int score, int depth, const Line& line) = [](Move, int, int, const Line&) {};
};
extern Search_Hooks search_hooks;

// Start and end of a search: install the hooks, reset the entries and the root split
// point, start the workers; then stop everything and join the workers.
void start_search_threads(const Search_Hooks& hooks = {});
void end_search_threads();

// Totals over the threads (read while they keep counting).
std::int64_t total_nodes();
std::int64_t total_leaves();
std::int64_t total_ply_sum();
void clear_leaf_counts();
