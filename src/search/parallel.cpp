#include "search/parallel.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "base/exit.h"
#include "base/settings.h"

Split_Point root_sp;
Search_Hooks search_hooks;
Search_Local search_locals[settings::Max_Threads];
Spin_Lock split_mutex;
std::mutex result_mutex;
std::mutex io_mutex;

namespace {

// True while a split point is being set up and broadcast.
std::atomic<bool> splitting{false};

// An idle thread looks for an open split point to join every this many spins.
constexpr int Spins_Between_Joins = 64;

// sp is `ancestor` or lies below it.
bool in_chain(const Split_Point* sp, const Split_Point* ancestor) {
  for (; sp != nullptr; sp = sp->parent) {
    if (sp == ancestor) return true;
  }
  return false;
}

bool chain_has_stop(const Split_Point* sp) {
  for (; sp != nullptr; sp = sp->parent) {
    if (sp->stop.load()) return true;
  }
  return false;
}

void* worker_main(void* local) {
  static_cast<Search_Local*>(local)->idle_loop(&root_sp);
  return nullptr;
}

}  // namespace

int search_threads() {
  int threads = settings::threads;
  assert(threads >= 1 && threads <= settings::Max_Threads);
  return threads;
}

void Search_Local::push(Split_Point* sp) {
  std::lock_guard<Spin_Lock> lock(mutex);
  assert(stack_size <= Max_Ply);
  stack[stack_size++] = sp;
  current.store(sp);
}

void Search_Local::pop() {
  std::lock_guard<Spin_Lock> lock(mutex);
  assert(stack_size > 0);
  stack_size--;
  current.store(stack_size > 0 ? stack[stack_size - 1] : nullptr);
}

bool Search_Local::chain_stopped() const {
  // Only the owner changes its stack, so it can read it without the lock.
  assert(stack_size > 0);
  for (const Split_Point* sp = stack[stack_size - 1]; sp != nullptr; sp = sp->parent) {
    if (sp->stop.load()) return true;
  }
  return false;
}

bool Search_Local::is_below(const Split_Point* sp) const {
  const Split_Point* top = current.load();
  return top != nullptr && in_chain(sp, top);
}

void Search_Local::init(int index) {
  main = (index == 0);
  work.store(&root_sp);
  stack_size = 0;
  current.store(nullptr);
  pool_size.store(0);
  ply = 0;
  node_count.store(0, std::memory_order_relaxed);
  leaf_count.store(0, std::memory_order_relaxed);
  ply_sum.store(0, std::memory_order_relaxed);
  history.clear();
  if (settings::smp && !main) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, Worker_Stack_Size);
    int error = pthread_create(&thread, &attributes, worker_main, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
      std::fprintf(stderr, "unable to start a search thread: %s\n", std::strerror(error));
      exit_process(1);
    }
    thread_running = true;
  }
}

void Search_Local::idle_loop(Split_Point* sp) {
  push(sp);
  while (true) {
    work.store(nullptr);
    int spins = 0, tries = 0;
    bool joined = false;
    while (sp->workers.load() != 0 && work.load() == nullptr) {
      if (++tries == Spins_Between_Joins) {
        tries = 0;
        if ((joined = join_open_split(sp))) break;
      }
      spin_wait(spins);
    }
    if (joined) continue;
    Split_Point* w = work.exchange(&root_sp);
    if (w != nullptr) {
      join(w);
      continue;
    }
    if (sp == &root_sp) break;  // the search is over
    // The master leaves its split point only once it is closed to late joiners.
    std::lock_guard<Spin_Lock> lock(sp->mutex);
    if (sp->workers.load() == 0) {
      sp->open.store(false);
      break;
    }
  }
  pop();
}

bool Search_Local::join_open_split(const Split_Point* below) {
  // Claimed first, so that no broadcast offers this thread work meanwhile.
  Split_Point* idle = nullptr;
  if (!work.compare_exchange_strong(idle, &root_sp)) return false;

  const int threads = search_threads(), self = int(this - search_locals);
  Split_Point* found = nullptr;
  for (int k = 1; k < threads && found == nullptr; k++) {
    Search_Local& u = search_locals[(self + k) % threads];
    // The outermost split points first: they have the most work left.
    const int used = u.pool_size.load();
    for (int j = 0; j < used && found == nullptr; j++) {
      Split_Point* sp = &u.pool[j];
      if (!sp->open.load()) continue;
      // A busy lock means threads are taking moves there: look again next time
      // rather than queue behind them.
      std::unique_lock<Spin_Lock> lock(sp->mutex, std::try_to_lock);
      if (!lock.owns_lock()) continue;
      const Node& node = sp->node;
      if (sp->open.load() && node.best_score < node.beta && node.next < node.list.size() &&
          in_chain(sp, below) && !chain_has_stop(sp)) {
        sp->workers.fetch_add(1);
        found = sp;
      }
    }
  }
  if (found == nullptr) {
    work.store(nullptr);
    return false;
  }
  join(found);
  return true;
}

void Search_Local::join(Split_Point* sp) {
  pos.copy_from(sp->pos);
  ply = sp->ply;
  push(sp);
  try {
    work_at(sp);
  } catch (const Abort&) {
    // The cutoff or the stop lies at sp or above: leave sp.
  }
  pop();
  sp->workers.fetch_sub(1);
}

void Search_Local::work_at(Split_Point* sp) {
  Node local;
  {
    std::lock_guard<Spin_Lock> lock(sp->mutex);
    local = sp->node;
  }
  while (true) {
    Move move;
    {
      std::lock_guard<Spin_Lock> lock(sp->mutex);
      Node& shared = sp->node;
      if (shared.best_score >= shared.beta || shared.next >= shared.list.size()) return;
      shared.list.pick_best(shared.next);
      move = shared.list.move(shared.next);
      // The move is searched as the serial search would search it: with the best
      // score so far as its bound, and reduced and windowed by its place in the list,
      // not by how many of the moves handed out before it have come back yet.
      local.best_score = shared.best_score;
      local.searched = shared.next;
      shared.next++;
      if (shared.next == shared.list.size()) sp->open.store(false);  // nothing left to join for
    }
    Line line;
    int v = search_move(move, local, line);
    sp->update(move, v, line);
  }
}

void Split_Point::update(Move move, int score, const Line& line) {
  std::lock_guard<Spin_Lock> lock(mutex);
  if (node.best_score >= node.beta) return;  // closed by a cutoff: late results are dropped
  node.searched++;
  if (score > node.best_score) {
    node.best_move = move;
    node.best_score = score;
    node.line.set(move, line);
    if (ply == 0) search_hooks.update_root(move, score, node.depth, node.line);
    if (score >= node.beta) {
      stop.store(true);
      open.store(false);
    }
  }
}

bool Search_Local::can_split() const {
  if (splitting.load()) return false;
  // Only a thread that broadcast would accept counts: an idle worker, or a master
  // waiting at a split point above this thread's. A split that nobody can join
  // would only cost the copies and the locks.
  const Split_Point* parent = current.load();
  int threads = search_threads();
  for (int i = 0; i < threads; i++) {
    const Search_Local& u = search_locals[i];
    if (u.work.load() == nullptr && u.is_below(parent)) return true;
  }
  return false;
}

void broadcast(Split_Point* sp) {
  int threads = search_threads();
  for (int i = 0; i < threads; i++) {
    Search_Local& u = search_locals[i];
    std::lock_guard<Spin_Lock> lock(u.mutex);
    if (u.work.load() != nullptr || !u.is_below(sp->parent)) continue;
    // Counted before it is offered, so that the count cannot drop to 0 while the
    // thread is on its way; an idle thread that has meanwhile claimed itself (to
    // join an open split point) keeps its claim.
    sp->workers.fetch_add(1);
    Split_Point* idle = nullptr;
    if (!u.work.compare_exchange_strong(idle, sp)) sp->workers.fetch_sub(1);
  }
}

void Search_Local::split(Node& node) {
  search_hooks.poll();
  if (chain_stopped()) throw Abort();

  Split_Point* sp;
  {
    std::lock_guard<Spin_Lock> lock(split_mutex);
    splitting.store(true);
    int index = pool_size.load();
    assert(index < Split_Pool_Size);
    sp = &pool[index];
    pool_size.store(index + 1);

    sp->parent = stack[stack_size - 1];
    sp->pos.copy_from(pos);
    sp->ply = ply;
    sp->node = node;  // no other thread reads the record before it is opened
    sp->workers.store(1);
    sp->stop.store(false);
    sp->open.store(true);  // after the fields: a late joiner that sees it sees them

    broadcast(sp);
    splitting.store(false);
  }

  join(sp);
  idle_loop(sp);

  pos.copy_from(sp->pos);
  ply = sp->ply;
  {
    std::lock_guard<Spin_Lock> lock(sp->mutex);
    node = sp->node;
  }
  pool_size.fetch_sub(1);

  if (chain_stopped()) throw Abort();
}

void start_search_threads(const Search_Hooks& hooks) {
  search_hooks = hooks;
  splitting.store(false);
  root_sp.parent = nullptr;
  root_sp.ply = -1;
  root_sp.workers.store(1);
  root_sp.stop.store(false);
  int threads = search_threads();
  for (int i = 0; i < threads; i++) search_locals[i].init(i);
}

void end_search_threads() {
  root_sp.stop.exchange(true);
  root_sp.workers.fetch_sub(1);
  if (!settings::smp) return;
  int threads = search_threads();
  for (int i = 0; i < threads; i++) {
    Search_Local& local = search_locals[i];
    if (!local.main && local.thread_running) {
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

void clear_leaf_counts() {
  int threads = search_threads();
  for (int i = 0; i < threads; i++) {
    search_locals[i].leaf_count.store(0, std::memory_order_relaxed);
    search_locals[i].ply_sum.store(0, std::memory_order_relaxed);
  }
}
