// Shared set-up of the search tests: the engine tables, settings without book and
// bitbases, a small transposition table, a console fed through a pipe, and a count
// of the process's threads.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ext/stdio_filebuf.h>
#include <functional>
#include <future>
#include <istream>
#include <memory>
#include <string>
#include <thread>

#include "base/input.h"
#include "base/settings.h"
#include "board/geometry.h"
#include "board/notation.h"
#include "board/pos.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "search/driver.h"
#include "search/parallel.h"
#include "search/records.h"
#include "search/tt.h"

// Tables, weights and settings for a search with `threads` threads; clears the table
// and resets the search request (nothing printed, no book).
inline void setup_search(int threads = 1) {
  static bool tables_built = [] {
    build_tables();
    eval_init();
    settings::set("tt-size", "16");
    settings::update();
    tt.set_size();
    return true;
  }();
  (void)tables_built;
  settings::set("book", "false");
  settings::set("bb-size", "0");
  settings::set("threads", int_to_string(threads));
  settings::update();
  tt.clear();
  search_input.init();
  search_input.book = false;
}

inline Pos position(const std::string& fen) {
  Pos pos;
  pos.init_fen(fen);
  return pos;
}

// A pipe that the test writes to, read line by line into the mailbox by a reading
// thread as the console thread does with standard input.
class Console {
 public:
  static Console& get() {
    // Never destroyed: its reading thread runs until the process ends.
    static Console* console = new Console;
    return *console;
  }
  void send(const std::string& line) {
    std::string text = line + "\n";
    ssize_t written = write(write_fd, text.data(), text.size());
    (void)written;
  }

 private:
  Console() {
    int fds[2];
    if (pipe(fds) != 0) return;
    write_fd = fds[1];
    buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fds[0], std::ios::in);
    stream = std::make_unique<std::istream>(buffer.get());
    std::thread(read_input, std::ref(*stream), std::ref(input)).detach();
  }
  int write_fd = -1;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer;
  std::unique_ptr<std::istream> stream;
};

// Threads of this process, from /proc. A sanitizer runtime may add a thread of its
// own when the first thread is created; one short thread at start takes that out of
// the counts the tests compare.
inline int thread_count() {
  static bool runtime_started = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)runtime_started;
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') count++;
    }
    closedir(dir);
  }
  return count;
}

// Runs search(pos) on a thread of its own, so the test can talk to it meanwhile.
class Background_Search {
 public:
  explicit Background_Search(const Pos& pos)
      : root(pos), result(std::async(std::launch::async, [this] { search(root); })) {}
  ~Background_Search() { finish(); }

  // Waits up to `seconds` for the search to end by itself.
  bool ends_within(double seconds) {
    return result.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
  }
  // Makes sure the search is over, stopping it if it is still running.
  void finish() {
    if (!result.valid()) return;
    while (!ends_within(0.1)) search_stop.store(true);
    result.get();
  }

 private:
  Pos root;
  std::future<void> result;
};

inline void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A ponder search of fen, with the time per move already set and short, goes on past
// its time until "ponder-hit" arrives, which ends it at once and is taken out of
// the mailbox.
inline void expect_ponder_hit_ends_it(const char* fen) {
  Console& console = Console::get();
  search_input.input = true;
  search_input.ponder = true;
  testing::internal::CaptureStdout();
  {
    Background_Search running(position(fen));
    EXPECT_FALSE(running.ends_within(1.0));  // time is up, but pondering goes on
    console.send("ponder-hit");
    EXPECT_TRUE(running.ends_within(20));
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("input \"ponder-hit\"\n"), std::string::npos) << out;
  EXPECT_FALSE(input.has_line());
  EXPECT_TRUE(is_legal(search_output.move, position(fen)));
}
