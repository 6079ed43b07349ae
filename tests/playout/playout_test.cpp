// Won bitbase positions played out by the engine against itself, on the
// shipped files of up to five pieces: every one must be won over the board.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Playout_Run {
  int status;
  std::string output;
};

Playout_Run playout(const std::string& arguments) {
  fs::path out = fs::temp_directory_path() / ("orvo-playout-" + std::to_string(::getpid()));
  std::string command = "cd " ORVO_SOURCE_DIR " && timeout 900 " ORVO_BINARY_DIR "/orvo-playout " + arguments +
                        " >" + out.string() + " 2>&1";
  int status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  fs::remove(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(Playout, WonPositionsAreWonOverTheBoard) {
  if (!fs::exists(ORVO_SOURCE_DIR "/data/bb/5/3011")) GTEST_SKIP() << "no shipped bitbases";
  // Random materials of four pieces, and five-piece endings against a lone
  // king, where the win needs a trap rather than a quick capture.
  const char* cases[] = {
      "--pieces 4 --positions 4 --depth 6 --seed 2",
      "--pieces 5 --positions 4 --depth 6 --seed 3 --material 3011 --material 2021 --material 1031 --material 0041",
  };
  for (const char* arguments : cases) {
    Playout_Run run = playout(arguments);
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.output;
    EXPECT_NE(run.output.find("won 4 of 4, longest "), std::string::npos) << arguments << "\n" << run.output;
  }
}

TEST(Playout, BadArgumentsNameTheOption) {
  Playout_Run run = playout("--pieces 9");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("--pieces"), std::string::npos) << run.output;
  run = playout("--pieces 4 --material 9999");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("no material of 4 pieces given"), std::string::npos) << run.output;
}

}  // namespace
