// Console input: a thread of its own reads standard input line by line and
// hands the lines over one at a time through a one-line mailbox, so that a
// running search can notice a command without blocking on the console.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>

class Input {
 public:
  // Reading side: wait until the mailbox is empty, then fill it.
  void put_line(const std::string& text);
  void set_eof();

  // Waits for a line and takes it out; false at end of input (text untouched),
  // and false again on every later call.
  bool get_line(std::string& text);
  // Copies the waiting line without taking it; false at end of input. Does not
  // wait: the caller checks has_line() first.
  bool peek_line(std::string& text);
  // The mailbox is full; reads a flag without locking.
  bool has_line() const { return full.load(); }

 private:
  std::mutex mutex;
  std::condition_variable cond;  // signalled whenever `full` changes
  std::atomic<bool> full{false};  // a line or the end-of-input mark waits
  bool eof = false;               // set once, never cleared
  std::string line;
};

// The one mailbox of the process, fed from standard input.
extern Input& input;

// Longest line delivered; the rest of a longer line is dropped, so that an
// endless line cannot exhaust the memory.
inline constexpr std::size_t Max_Input_Line = 65536;

// The reading loop: every line of `in` (without its line end, and without a
// carriage return before it) goes into `box`; then the end-of-input mark.
void read_input(std::istream& in, Input& box);

// Starts a detached thread running read_input on standard input and `input`.
void start_input_thread();
