#include "workers.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/driver.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "orvo-book: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// Whole transfers: false at end of file or on error.
bool read_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The searcher's life: a score for each position until the requests end.
[[noreturn]] void serve(int in, int out, int depth) {
  tt.set_size();
  Board board;
  while (read_all(in, &board, sizeof board)) {
    Pos pos;
    pos.init(board);
    search_input.init();
    search_input.move = false;  // a forced move is searched too, for its score
    search_input.book = false;
    search_input.depth = depth;
    search_input.output = Print_None;
    search(pos);
    const int score = search_output.score;
    if (!write_all(out, &score, sizeof score)) break;
  }
  _exit(0);
}

}  // namespace

Searchers::Searchers(int count, int depth) {
  // A searcher that dies closes its pipe; the write then fails instead of
  // killing the program.
  signal(SIGPIPE, SIG_IGN);
  std::fflush(nullptr);
  for (int i = 0; i < count; ++i) {
    int request[2], reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) fail("pipe");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
      // Earlier searchers' pipes stay open only in the parent, so that each
      // searcher sees the end of its requests when the parent closes them.
      for (const Worker& w : workers_) {
        close(w.to);
        close(w.from);
      }
      close(request[1]);
      close(reply[0]);
      serve(request[0], reply[1], depth);
    }
    close(request[0]);
    close(reply[1]);
    workers_.push_back({pid, request[1], reply[0]});
  }
}

Searchers::~Searchers() {
  for (const Worker& w : workers_) {
    close(w.to);
    close(w.from);
  }
  for (const Worker& w : workers_) waitpid(w.pid, nullptr, 0);
}

std::vector<int> Searchers::score(const std::vector<Board>& positions) {
  std::vector<int> scores(positions.size(), 0);
  std::vector<long> job(workers_.size(), -1);  // position each searcher works on
  std::size_t next = 0, done = 0;
  auto give = [&](std::size_t w) {
    if (next >= positions.size()) return;
    if (!write_all(workers_[w].to, &positions[next], sizeof(Board))) {
      std::fprintf(stderr, "orvo-book: searcher %d stopped\n", static_cast<int>(workers_[w].pid));
      std::exit(1);
    }
    job[w] = static_cast<long>(next++);
  };
  for (std::size_t w = 0; w < workers_.size(); ++w) give(w);
  std::vector<pollfd> fds(workers_.size());
  while (done < positions.size()) {
    for (std::size_t w = 0; w < workers_.size(); ++w) fds[w] = {workers_[w].from, POLLIN, 0};
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (std::size_t w = 0; w < workers_.size(); ++w) {
      if (fds[w].revents == 0 || job[w] < 0) continue;
      int score = 0;
      if (!read_all(workers_[w].from, &score, sizeof score)) {
        std::fprintf(stderr, "orvo-book: searcher %d stopped\n", static_cast<int>(workers_[w].pid));
        std::exit(1);
      }
      scores[static_cast<std::size_t>(job[w])] = score;
      job[w] = -1;
      ++done;
      give(w);
    }
  }
  return scores;
}
