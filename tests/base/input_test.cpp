#include "base/input.h"

#include <gtest/gtest.h>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Ends the whole test program if a test blocks for too long, so that a
// broken mailbox fails the run instead of hanging it.
class Watchdog {
 public:
  Watchdog() {
    thread = std::thread([this] {
      std::unique_lock lock(mutex);
      if (!cond.wait_for(lock, 20s, [this] { return done; })) {
        std::fprintf(stderr, "input test timed out\n");
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    cond.notify_all();
    thread.join();
  }

 private:
  std::mutex mutex;
  std::condition_variable cond;
  bool done = false;
  std::thread thread;
};

// A real pipe whose read end feeds read_input on a thread of its own.
class Pipe_Reader {
 public:
  explicit Pipe_Reader(Input& box) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    write_fd = fds[1];
    thread = std::thread([&box, read_fd = fds[0]] {
      __gnu_cxx::stdio_filebuf<char> buffer(read_fd, std::ios::in);  // closes read_fd
      std::istream in(&buffer);
      read_input(in, box);
    });
  }
  ~Pipe_Reader() {
    close();
    thread.join();
  }
  void write(const std::string& text) {
    ASSERT_EQ(::write(write_fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close() {
    if (write_fd >= 0) ::close(write_fd);
    write_fd = -1;
  }

 private:
  int write_fd = -1;
  std::thread thread;
};

void wait_until_full(const Input& box) {
  while (!box.has_line()) std::this_thread::sleep_for(1ms);
}

// Takes every line until end of input.
std::vector<std::string> drain(Input& box) {
  std::vector<std::string> lines;
  std::string line;
  while (box.get_line(line)) lines.push_back(line);
  return lines;
}

TEST(Input, LinesWrittenTogetherArriveOneAtATimeInOrder) {
  Watchdog watchdog;
  Input box;
  Pipe_Reader reader(box);
  reader.write("go\nstop\nping\n");
  reader.close();
  wait_until_full(box);
  std::this_thread::sleep_for(20ms);  // the reader now holds "stop" back
  std::string line;
  EXPECT_TRUE(box.peek_line(line));
  EXPECT_EQ(line, "go");
  EXPECT_EQ(drain(box), (std::vector<std::string>{"go", "stop", "ping"}));
}

TEST(Input, LineEndsAndEndOfInputAreHandled) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string too_long(3 * Max_Input_Line + 5, 'x');  // more than a pipe holds
  const Case cases[] = {
      {"", {}},                       // closed at once
      {"\n", {""}},                   // an empty line is a line
      {"a\n\nb\n", {"a", "", "b"}},
      {"1 2\nlast", {"1 2", "last"}}, // last line without a line end
      {"stop\r\nquit\r\n", {"stop", "quit"}},
      // cut, and its rest does not come as a line of its own
      {too_long + "\nnext\n", {std::string(Max_Input_Line, 'x'), "next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    Watchdog watchdog;
    Input box;
    Pipe_Reader reader(box);
    std::thread writer([&] {
      reader.write(c.text);
      reader.close();
    });
    EXPECT_EQ(drain(box), c.lines);
    writer.join();
    std::string line = "kept";
    EXPECT_FALSE(box.get_line(line));  // end of input is final and does not block
    EXPECT_FALSE(box.peek_line(line));
    EXPECT_TRUE(box.has_line());
    EXPECT_EQ(line, "kept");
  }
}

TEST(Input, PeekLeavesTheLineAndGetTakesIt) {
  Watchdog watchdog;
  Input box;
  Pipe_Reader reader(box);
  std::thread late_writer([&] {
    std::this_thread::sleep_for(20ms);
    reader.write("ping\n");
  });
  wait_until_full(box);  // the consumer waits before anything was written
  late_writer.join();
  std::string peeked, taken;
  EXPECT_TRUE(box.peek_line(peeked));
  EXPECT_TRUE(box.has_line());
  EXPECT_TRUE(box.get_line(taken));
  EXPECT_EQ(peeked, "ping");
  EXPECT_EQ(taken, "ping");
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(box.has_line());  // the writer is still open: nothing waits
  reader.write("stop\n");
  EXPECT_TRUE(box.get_line(taken));  // blocks until the next line arrives
  EXPECT_EQ(taken, "stop");
  reader.close();
  EXPECT_FALSE(box.get_line(taken));
}

}  // namespace
