// Searcher processes: the engine's search keeps one global request, result
// and transposition table, so independent searches run in forked copies of
// the program, each with its own, fed positions over pipes.
#pragma once

#include <sys/types.h>

#include <vector>

#include "board/pos.h"

class Searchers {
 public:
  // Forks `count` searchers that score positions with fixed-depth searches.
  // The engine's tables and weights must be loaded already; each searcher
  // sizes its own transposition table.
  Searchers(int count, int depth);
  ~Searchers();
  Searchers(const Searchers&) = delete;
  Searchers& operator=(const Searchers&) = delete;

  // The search score of each position, for its side to move. A searcher that
  // dies ends the program with a message.
  std::vector<int> score(const std::vector<Board>& positions);

 private:
  struct Worker {
    pid_t pid;
    int to;    // requests: one Board each
    int from;  // replies: one int each
  };
  std::vector<Worker> workers_;
};
