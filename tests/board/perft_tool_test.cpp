/*
 * Runs the perft program as a child process and checks its exit status and printed text. A command
 * line goes through the shell, the merged output is collected until the pipe closes, and the text
 * is then split into lines of words for comparison. The counts are checked against fixed values
 * and against the sum of their own root moves.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Tool_Run {
  int status;
  std::string out;  // standard output and standard error together
};

Tool_Run run_perft(const std::string& args) {
  // A hung program is killed after 60 seconds; timeout then exits with 124, so the tests see a
  // failure status instead of blocking.
  std::string command = "timeout 60 " ORVO_BINARY_DIR "/orvo-perft " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string out;
  char buffer[4096];
  // The pipe is drained to its end before pclose waits, since a child blocked on a full pipe would
  // not exit.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<std::vector<std::string>> lines_of(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    lines.push_back(fields);
  }
  return lines;
}

}  // namespace

TEST(PerftTool, CountsEachDepth) {
  // Bulk counting may only change the speed, so both runs must print the same numbers.
  for (const char* flags : {"", "--bulk "}) {
    Tool_Run r = run_perft(std::string(flags) + "4");
    ASSERT_EQ(r.status, 0) << r.out;
    auto lines = lines_of(r.out);
    const char* counts[] = {"9", "81", "658", "4265"};
    ASSERT_EQ(lines.size(), 4u) << r.out;
    for (int d = 0; d < 4; ++d) {
      ASSERT_EQ(lines[d].size(), 5u) << r.out;
      EXPECT_EQ(lines[d][0], "perft");
      EXPECT_EQ(lines[d][1], std::to_string(d + 1));
      EXPECT_EQ(lines[d][2], counts[d]);
    }
  }
}

TEST(PerftTool, DivideListsRootMovesAndTheirSum) {
  Tool_Run r = run_perft("--divide 3 W:W28,K50:B23,13,K5");
  ASSERT_EQ(r.status, 0) << r.out;
  auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u);
  long long sum = 0;
  // The last line holds the total, so the loop stops one short of it.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 2u) << r.out;
    EXPECT_NE(lines[i][0].find('x'), std::string::npos);  // the capture is compulsory
    sum += std::stoll(lines[i][1]);
  }
  EXPECT_EQ(lines.back()[0], "perft");
  EXPECT_EQ(lines.back()[1], "3");
  EXPECT_EQ(std::stoll(lines.back()[2]), sum);
}

TEST(PerftTool, RejectsBadArguments) {
  Tool_Run bad_fen = run_perft("2 W:W31-50:B1-21x");
  EXPECT_EQ(bad_fen.status, 1);
  EXPECT_EQ(bad_fen.out, "bad FEN\n");
  // Each refusal names what is wrong.
  const struct {
    const char* args;
    const char* message;
  } cases[] = {{"", "DEPTH is required"}, {"0", "DEPTH"},          {"-3", "-3"},
               {"two", "DEPTH"},          {"3 W:W31:B1 extra", "extra"}, {"--fast 3", "--fast"}};
  for (const auto& c : cases) {
    Tool_Run r = run_perft(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
  }
}
