#include "front/input.h"

#include <iostream>
#include <thread>

Input input;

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

void read_input(std::istream& in, Input& box) {
  std::string text;
  // A last line without a line end is still delivered; the end of input is
  // noticed at the next read.
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    box.put_line(text);
  }
  box.set_eof();
}

void start_input_thread() {
  // Reading must not flush standard output behind the writers' backs.
  std::cin.tie(nullptr);
  std::thread([] { read_input(std::cin, input); }).detach();
}
