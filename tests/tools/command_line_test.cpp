// The tools' command lines: every tool answers --help with its options and
// their defaults, and a wrong option or value is refused with its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/child_process.cpp"

namespace {

// One run of a tool. The texts are searched for separately and in any order, so "=16" shows only
// that this default is printed somewhere.
struct Case {
  std::vector<std::string> args;
  bool ok;                         // exit code 0 expected
  std::vector<std::string> texts;  // each in the output
};

// `tool` is a built program, or a script given by its path in the sources.
void expect_cases(const std::string& tool, const std::vector<Case>& cases) {
  // A slash marks a script: "tools/match/sprt.sh" is taken from the sources, "orvo-bench" from the
  // build directory.
  const std::string program = tool.find('/') == std::string::npos ? ORVO_BINARY_DIR "/" + tool : ORVO_SOURCE_DIR "/" + tool;
  for (const Case& c : cases) {
    // Only labels failures; the program receives its arguments as separate strings.
    std::string line = tool;
    for (const auto& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    const Child_Result r = run_child(program, c.args, ORVO_SOURCE_DIR, "", 60);
    // Any nonzero code counts as a refusal, so the expected texts must show that the tool failed
    // for the intended reason.
    EXPECT_EQ(r.exit_code == 0, c.ok) << r.exit_code << "\n" << r.out << r.err;
    // Both streams are searched together, so a case need not say whether its text goes to standard
    // output or standard error.
    for (const auto& text : c.texts) EXPECT_NE((r.out + r.err).find(text), std::string::npos) << text << "\n" << r.out << r.err;
  }
}

TEST(CommandLine, HelpListsOptionsWithDefaultsAndErrorsNameTheOption) {
  // The refusals cover a value that is no number, a number that is not accepted and an option that
  // does not exist.
  expect_cases("orvo-bench", {{{"--help"}, true, {"--depth", "=16", "--threads", "--tt-size", "=22", "--time", "--fen"}},
                              {{"--depth", "x"}, false, {"--depth"}},
                              {{"--threads", "99"}, false, {"--threads"}},
                              {{"--speed", "3"}, false, {"--speed"}}});
  expect_cases("orvo-perft", {{{"--help"}, true, {"--bulk", "--divide", "DEPTH", "FEN", "=W:W31-50:B1-20"}},
                              {{"0"}, false, {"DEPTH"}},
                              {{}, false, {"DEPTH is required"}}});
  // A refused value is tested with --out present, so that the missing-option error cannot answer
  // in its place. /dev/null takes anything that might be written.
  expect_cases("orvo-book", {{{"--help"}, true, {"--positions", "=30000", "--depth", "=10", "--margin", "=40",
                                                 "--workers", "--out", "--resume"}},
                             {{"--depth", "3"}, false, {"--out is required"}},
                             {{"--margin", "-1", "--out", "/dev/null"}, false, {"--margin"}}});
  expect_cases("orvo-openings", {{{"--help"}, true, {"--plies", "=4", "--depth", "=8", "--margin", "=25", "--eval",
                                                     "=data/eval", "--out"}},
                                 {{"--depth", "3"}, false, {"--out is required"}},
                                 {{"--eval", "no-such-file", "--out", "/dev/null"}, false, {"--eval"}}});
  // Both engines are complete in the --games case, leaving the bad count as the only error. Fields
  // inside --engine are checked too, and the message still starts with the option.
  expect_cases("orvo-match", {{{"--help"}, true, {"--engine", "--games", "--tc", "=0/60+1", "--max-moves", "=150",
                                                  "--dxp-moves", "--concurrency", "=1", "--no-time-loss"}},
                              {{"--engine", "name=A,cmd=x", "--engine", "name=B,cmd=x", "--games", "x"}, false, {"--games"}},
                              {{"--engine", "name=A,speed=3"}, false, {"--engine: unknown engine field"}}});
  // The options belong to the subcommands, so each has its own --help, and a call without a
  // subcommand is refused.
  expect_cases("orvo-train", {{{"--help"}, true, {"vary", "fit"}},
                              {{"fit", "--help"}, true, {"--pdn", "--init", "--epochs", "=12", "--threads", "--l2"}},
                              {{"vary", "--help"}, true, {"--openings", "--count", "--plies", "=2"}},
                              {{"vary", "--openings", "data/openings", "--out", "/dev/null", "--count", "0"}, false, {"--count"}},
                              {{}, false, {"subcommand"}}});
  expect_cases("orvo-weights", {{{"--help"}, true, {"DESCRIPTION", "OUT"}},
                                {{"no-such-file", "/dev/null"}, false, {"DESCRIPTION"}}});
  // The scripts list their defaults as NAME=value. A single "." is too few arguments and brings up
  // the usage line.
  expect_cases("tools/train/generations.sh", {{{"--help"}, true, {"GAMES=3000", "DEPTH=10", "MEASURE=400", "START="}},
                                              {{"."}, false, {"usage: "}}});
  expect_cases("tools/match/sprt.sh", {{{"--help"}, true, {"SPRT=0,5,0.05,0.05", "TC=10+0.1", "GAMES=20000"}},
                                       {{"."}, false, {"usage: "}}});
  expect_cases("tools/soak/run.sh", {{{"--help"}, true, {"kiv|dxp GAMES", "DEPTH (kiv depth limit, default 4)"}},
                                     {{"kiv"}, false, {"usage: "}}});
}

// Thread and worker counts default to the cores the process may use.
TEST(CommandLine, ThreadCountsDefaultToTheCoresTheProcessMayUse) {
  for (const std::vector<std::string>& tool : {std::vector<std::string>{"orvo-book"},
                                               std::vector<std::string>{"orvo-train", "fit"}}) {
    // taskset limits the tool to CPU 0, so the expected default is 1 however many cores the
    // machine has. CPU 0 must be available to the test itself.
    std::vector<std::string> args = {"-c", "0", ORVO_BINARY_DIR "/" + tool[0]};
    // Appends what follows the tool's name: "fit" for orvo-train, giving "orvo-train fit --help",
    // and nothing for orvo-book.
    args.insert(args.end(), tool.begin() + 1, tool.end());
    args.push_back("--help");
    const Child_Result r = run_child("/usr/bin/taskset", args, ORVO_SOURCE_DIR, "", 60);
    // Stops here on failure, since without a successful run the help text proves nothing.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The newline ends the number; without it a default of 16 would match "=1" as well.
    EXPECT_NE(r.out.find("INT in [1 - 256]=1\n"), std::string::npos) << r.out;
  }
}

}  // namespace
