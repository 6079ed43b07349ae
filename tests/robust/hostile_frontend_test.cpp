// `orvo kiv` and the terminal mode fed hostile lines on standard input:
// random bytes, malformed positions, moves and numbers, searches in odd
// states. Each bad line gets its refusal or is ignored, every search gives
// its reply, and the process ends cleanly at the end of its input.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/orvo_process.h"

namespace {

using test_support::count_of;

constexpr int Run_Time = 60000;  // generous: the program runs under the sanitizers
const std::string Settings = "book = false\nbb-size = 0\ntt-size = 12\nthreads = 1\n";

// Lines of random bytes (no line ends inside); lines starting with a kiv
// command word are left out so that none has an effect.
std::string random_lines(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line(random() % 80, ' ');
    for (char& c : line) {
      c = char(random() % 256);
      if (c == '\n' || c == '\r') c = '#';
    }
    text += "#" + line + "\n";  // never a command word
  }
  return text;
}

void expect_clean_end(test_support::Orvo_Process& orvo, int code) {
  EXPECT_EQ(orvo.wait(Run_Time), code) << orvo.err();
  const std::string err = orvo.err();
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

TEST(HostileFrontEnd, KivRefusesBadLinesAndAnswersEverySearch) {
  if (!test_support::have_program()) GTEST_SKIP() << "needs the orvo program and data/eval";
  std::string input = random_lines(200, 7);
  input +=
      // A search before "init" loads what it needs first.
      "time 10\ngo\n"
      "init\n"
      "pos short\n"
      "pos " + std::string(51, 'x') + "\n"
      "pos w" + std::string(50, 'q') + "\n"
      "pos bw" + std::string(49, 'e') + "\n"   // a man on its crowning row
      "pos " + std::string(52, 'e') + "\n"
      "start\n"
      "move 99-100\nmove 32-28-\nmove x\nmove \n"
      "move 32-22\n"                          // well formed, not legal
      "level -5 -1000 abc\ngo\n"
      "time -1\ngo\n"
      "depth -3\ntime 20\ngo\n"
      "depth 99999999999999999999\ntime 20\nanalyse\n"
      "pos w" + std::string(50, 'e') + "\ntime 20\ngo\n"  // nobody on the board
      "pos b" + std::string(20, 'e') + "w" + std::string(29, 'e') + "\ntime 20\ngo\n"
      // Out-of-range sizes are brought into range.
      "set tt-size -5\nset threads 1000\ninit\nstart\ntime 20\ngo\n"
      "ping\nquit\n";  // answered during the last search, which "quit" stops
  test_support::Orvo_Process orvo("kiv", Settings, input);
  expect_clean_end(orvo, 0);
  const std::string out = orvo.out();
  EXPECT_EQ(count_of(out, "error bad position\n"), 5) << out;
  EXPECT_EQ(count_of(out, "error bad move\n"), 4) << out;
  EXPECT_EQ(count_of(out, "error illegal move\n"), 1) << out;
  // Eight searches; the two positions without a move for the side to move
  // are answered with an error instead of a move.
  EXPECT_EQ(count_of(out, "\nmove ") + count_of(out, "error no legal move\n"), 8) << out;
  EXPECT_EQ(count_of(out, "error no legal move\n"), 2) << out;
  EXPECT_NE(out.find("pong\n"), std::string::npos) << out;
}

TEST(HostileFrontEnd, TerminalRefusesBadLinesAndEndsAtTheEndOfInput) {
  if (!test_support::have_program()) GTEST_SKIP() << "needs the orvo program and data/eval";
  std::string input = random_lines(200, 11);
  input += "99-100\n32-28-\nx\n32-22\n";
  test_support::Orvo_Process orvo("", Settings, input);
  expect_clean_end(orvo, 0);
  const std::string out = orvo.out();
  EXPECT_EQ(count_of(out, "???\n"), 203) << out;
  EXPECT_EQ(count_of(out, "illegal move\n"), 1) << out;
}

}  // namespace
