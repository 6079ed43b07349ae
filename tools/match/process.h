// A child process started through the shell in a given working directory,
// with its standard input and output connected to pipes. Its standard
// error goes to the runner's own.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

namespace match {

using Clock = std::chrono::steady_clock;

// Makes SIGINT and SIGTERM kill every running child (they run in process
// groups of their own, so the terminal's signals do not reach them) before
// the runner exits.
void kill_children_on_signals();

class Child_Process {
  public:
    Child_Process() = default;
    ~Child_Process() { stop(); }
    Child_Process(const Child_Process &) = delete;
    Child_Process &operator=(const Child_Process &) = delete;

    // Starts `/bin/sh -c command` in `dir` (the runner's own directory when
    // empty). With `read_output` false its standard output is discarded.
    // Returns false with a message in `error` when it cannot be started.
    bool start(const std::string &command, const std::string &dir, bool read_output, std::string &error);

    bool running() const { return pid_ > 0; }

    // Writes one line; false once the child has gone away.
    bool write_line(const std::string &line);

    enum class Read { Line, Timeout, Closed };
    // Reads the next line (without its line end, a trailing '\r' removed),
    // waiting until `deadline` at most.
    Read read_line(std::string &line, Clock::time_point deadline);

    // Closes the child's input (its end of input), gives it `grace` to exit,
    // then kills it if it is still there.
    void finish(std::chrono::milliseconds grace);

    // Kills the child (if still there) and waits for it.
    void stop();

  private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffer_; // bytes read but not yet returned as lines
};

} // namespace match
