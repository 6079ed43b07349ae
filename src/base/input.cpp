#include "base/input.h"

#include <iostream>
#include <thread>

// Never destroyed: the detached reading thread may still wait inside it while
// the process ends through exit(), and destroying a condition variable that a
// thread waits on would hang the exit.
Input& input = *new Input;

void Input::put_line(const std::string& text) {
  std::unique_lock lock(mutex);
  cond.wait(lock, [this] { return !full.load(); });
  line = text;
  full = true;
  cond.notify_all();
}

void Input::set_eof() {
  std::unique_lock lock(mutex);
  cond.wait(lock, [this] { return !full.load(); });
  eof = true;
  full = true;
  cond.notify_all();
}

bool Input::get_line(std::string& text) {
  std::unique_lock lock(mutex);
  cond.wait(lock, [this] { return full.load(); });
  // The end-of-input mark stays in the mailbox: the reading thread has ended,
  // so every later call must also answer at once instead of waiting for ever.
  if (eof) return false;
  text = line;
  full = false;
  cond.notify_all();
  return true;
}

bool Input::peek_line(std::string& text) {
  std::lock_guard lock(mutex);
  if (!eof) text = line;
  return !eof;
}

namespace {

// One line without its line end, cut to Max_Input_Line characters. False when
// the input ends (or fails) before a character is read, so a last line without
// a line end is still delivered and the end is noticed at the next read.
bool read_line(std::istream& in, std::string& text) {
  text.clear();
  bool any = false;
  char c;
  while (in.get(c)) {
    any = true;
    if (c == '\n') break;
    if (text.size() < Max_Input_Line) text.push_back(c);
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return any;
}

}  // namespace

void read_input(std::istream& in, Input& box) {
  std::string text;
  while (read_line(in, text)) box.put_line(text);
  box.set_eof();
}

void start_input_thread() {
  // Reading must not flush standard output behind the writers' backs.
  std::cin.tie(nullptr);
  std::thread([] { read_input(std::cin, input); }).detach();
}
