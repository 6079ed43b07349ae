// End-to-end sessions: the real program run through pipes from a temporary
// working directory with its own settings file and data.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "front/child_process.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = ORVO_BINARY_DIR "/orvo";
const std::string Banner = "Orvo 2.0 by Ennis Quarrow\n";
const double Timeout = 20;  // seconds; ends a stuck child

// A White man on 32 must take the Black man on 27; Black's man on 5 then has
// one move left.
const std::string Forced_Capture = "w" + std::string(4, 'e') + "b" + std::string(21, 'e') + "b" +
                                   std::string(4, 'e') + "w" + std::string(18, 'e');

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvo-session-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    write_ini("book = false\nbb-size = 0\ntt-size = 16\n");
    fs::create_directory(dir / "data");
    fs::copy_file(fs::path(ORVO_SOURCE_DIR) / "data" / "eval", dir / "data" / "eval");
  }
  void TearDown() override { fs::remove_all(dir); }

  void write_ini(const std::string& text) { std::ofstream(dir / "orvo.ini") << text; }

  Child_Result run(const std::vector<std::string>& args, const std::string& input) {
    Child_Result r = run_child(Program, args, dir.string(), input, Timeout);
    EXPECT_FALSE(r.timed_out) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
    return r;
  }

  fs::path dir;
};

// Checks that the lines appear in the text in this order (other text may
// come between them).
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const auto& part : parts) {
    size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing \"" << part << "\" after offset " << at
                                        << " in:\n" << text;
    at = found + part.size();
  }
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(Session, StartUpLinesOfEachMode) {
  const std::string loaded = Banner + "\ninit eval\ndone\n\n";
  Child_Result terminal = run({}, "q\n");
  EXPECT_EQ(terminal.exit_code, 0);
  EXPECT_EQ(terminal.out.substr(0, loaded.size()), loaded);
  EXPECT_EQ(terminal.err, "");

  Child_Result empty_word = run({""}, "");  // an empty argument is the terminal too
  EXPECT_EQ(empty_word.exit_code, 0);
  EXPECT_EQ(empty_word.out.substr(0, loaded.size()), loaded);

  Child_Result kiv = run({"kiv"}, "");
  EXPECT_EQ(kiv.exit_code, 0);
  EXPECT_EQ(kiv.out, Banner);

  // DXP loads like the terminal, then fails to reach a peer that is not there.
  write_ini("book = false bb-size = 0 tt-size = 16 dxp-server = false dxp-port = 1");
  Child_Result dxp = run({"dxp", "extra", "args"}, "");
  EXPECT_EQ(dxp.exit_code, 1);
  EXPECT_EQ(dxp.out.substr(0, loaded.size()), loaded);
  EXPECT_NE(dxp.err, "");
}

TEST_F(Session, UnknownCommandWordIsAUsageError) {
  for (const char* word : {"kivx", "DXP", "Kiv", "dx", "terminal"}) {
    SCOPED_TRACE(word);
    Child_Result r = run({word}, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, Banner);
    EXPECT_EQ(r.err.rfind("usage: " + Program + " [kiv | dxp]", 0), 0u) << r.err;
    for (const char* mode : {"orvo kiv", "orvo dxp", word})
      EXPECT_NE(r.err.find(mode), std::string::npos) << r.err;
  }
}

TEST_F(Session, HelpNamesTheModesAndWhereToRunFrom) {
  for (const char* word : {"--help", "-h", "help"}) {
    SCOPED_TRACE(word);
    Child_Result r = run({word}, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* text : {"usage: orvo [kiv | dxp]", "  orvo  ", "orvo kiv", "orvo dxp", "orvo.ini and data/",
                             "working directory"})
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
}

// The console thread has lines waiting in these runs; the process must still
// end at once rather than hang while that thread waits in the mailbox.
TEST_F(Session, MissingSettingsFileOrWeightsEndEveryMode) {
  fs::remove(dir / "data" / "eval");
  Child_Result terminal = run({}, "q\n");
  EXPECT_EQ(terminal.exit_code, 1);
  EXPECT_EQ(terminal.err, "unable to open file \"data/eval\"\n");
  Child_Result kiv = run({"kiv"}, "kiv\ninit\nquit\n");
  EXPECT_EQ(kiv.exit_code, 1);
  EXPECT_EQ(kiv.err, "unable to open file \"data/eval\"\n");
  EXPECT_NE(kiv.out.find("wait\ninit eval\n"), std::string::npos) << kiv.out;

  fs::remove(dir / "orvo.ini");
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"kiv"}, {"dxp"}}) {
    SCOPED_TRACE(args.empty() ? "terminal" : args[0]);
    Child_Result r = run(args, "quit\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("unable to open file \"orvo.ini\" (orvo reads it and data/ from its working directory, " +
                          fs::canonical(dir).string() + ": run it from the directory that holds them",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(r.out.find("init eval"), std::string::npos);
  }
}

// Every data path the engine loads: a directory, a device or an oversized or
// endless file in its place gives one line naming the path and exit code 1,
// quickly.
TEST_F(Session, DataPathsThatAreNoFilesAreRefusedWithOneLine) {
  const std::string with_data = "book = true\nbb-size = 2\ntt-size = 16\n";
  struct Case {
    std::string path;
    std::string kind;  // "directory", "device" or the byte count of a file of zero bytes
    std::string error;
  };
  const Case cases[] = {
      {"orvo.ini", "directory", "not a regular file: \"orvo.ini\"\n"},
      {"data/eval", "directory", "not a regular file: \"data/eval\"\n"},
      {"data/eval", "device", "not a regular file: \"data/eval\"\n"},
      {"data/book", "directory", "not a regular file: \"data/book\"\n"},
      {"data/book", "device", "not a regular file: \"data/book\"\n"},
      {"data/book", "4194304", "load(): token longer than 24 characters\n"},
      {"data/bb/2/1100", "directory", "not a regular file: \"data/bb/2/1100\"\n"},
      {"data/bb/2/1100", "4096", "file too large: \"data/bb/2/1100\" (4096 bytes, at most 2025)\n"},
  };
  const fs::path source = fs::path(ORVO_SOURCE_DIR) / "data";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " as " + c.kind);
    write_ini(with_data);
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data" / "bb");
    for (const char* file : {"eval", "book", "bb/2"})
      fs::copy(source / file, dir / "data" / file, fs::copy_options::recursive);
    fs::remove(dir / c.path);
    if (c.kind == "directory")
      fs::create_directory(dir / c.path);
    else if (c.kind == "device")
      fs::create_symlink("/dev/zero", dir / c.path);
    else
      std::ofstream(dir / c.path, std::ios::binary) << std::string(std::stoul(c.kind), '\0');
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"kiv"}}) {
      Child_Result r = run(args, args.empty() ? "q\n" : "init\nquit\n");
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err, c.error);
    }
    fs::remove_all(dir / c.path);
  }
}

TEST_F(Session, KivProtocol) {
  const std::string bad_pos = "w" + std::string(49, 'e');  // 50 characters
  Child_Result r = run({"kiv"},
                       "kiv\nKiv\nping\nstop\nponder-hit\nwhatever\n\n"
                       "pos " + bad_pos + "\nmove 32-\nmove 32-23\nmove 32-28\n"
                       "init\n"
                       "go\nping\nstop\n"
                       "ponder\nponder-hit\nstop\n"
                       "pos " + Forced_Capture + "\ngo\n"
                       "depth 4\nanalyse\n"
                       "quit\nping\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  expect_in_order(r.out, {Banner,
                          "name Orvo 2.0\nauthor Ennis Quarrow\ncountry France\nwait\n",
                          "pong\n", "error bad position\n", "error bad move\n",
                          "error illegal move\n", "init eval\nready\n",
                          "input \"ping\"\npong\n", "input \"stop\"\nmove ",
                          "input \"ponder-hit\"\n", "input \"stop\"\nmove ",
                          "info 0 0.0 0 0 0.00 0.0 32x21\nmove 32x21x27 5-10\n",
                          "move 32x21x27\n"});
  EXPECT_EQ(count_of(r.out, "pong"), 2);   // nothing answers after "quit"
  EXPECT_EQ(count_of(r.out, "wait"), 1);   // "Kiv" is not the identification

  // The "go" after "move 32-28" searched Black's replies.
  size_t first_move = r.out.find("input \"stop\"\nmove ") + 18;
  std::string reply = r.out.substr(first_move, r.out.find('\n', first_move) - first_move);
  EXPECT_TRUE(reply.find("-") != std::string::npos) << reply;
  int from = std::stoi(reply);
  EXPECT_TRUE(from >= 16 && from <= 20) << reply;  // a Black man of the front row
}

// A "go" after a "ponder" in the same game is an ordinary search: at the end
// of input it runs on to its depth limit (info lines start at depth 12), where
// a ponder search would stop at once.
TEST_F(Session, KivGoAfterPonderIsAnOrdinarySearch) {
  Child_Result r = run({"kiv"}, "set book false\ninit\nponder\nstop\ndepth 13\ngo\n");
  EXPECT_EQ(r.exit_code, 0);
  expect_in_order(r.out, {"input \"stop\"\nmove ", "info 13 ", "move "});
}

TEST_F(Session, KivSearchesLoadFirstAndNeedALegalMove) {
  const std::string no_white = "wb" + std::string(49, 'e');
  Child_Result r = run({"kiv"}, "pos " + Forced_Capture + "\ngo\npos " + no_white +
                                    "\ngo\nanalyse\nquit\n");
  EXPECT_EQ(r.exit_code, 0);
  expect_in_order(r.out, {"init eval\nready\n", "move 32x21x27 5-10\n",
                          "error no legal move\nerror no legal move\n"});
  EXPECT_EQ(count_of(r.out, "init eval"), 1);  // loaded once only
}

TEST_F(Session, KivPlaysOnPastTheMoveRule) {
  // 300 king moves, far more than the position keeps keys for, then a search.
  // A Black king on 1 and a White king on 46.
  const std::string kings = "wB" + std::string(44, 'e') + "W" + std::string(4, 'e');
  std::string input = "pos " + kings + "\n";
  const char* cycle[] = {"46-41", "1-6", "41-46", "6-1"};
  for (int i = 0; i < 300; ++i) input += std::string("move ") + cycle[i % 4] + "\n";
  input += "depth 3\ngo\nquit\n";
  Child_Result r = run({"kiv"}, input);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nmove 46-"), std::string::npos) << r.out;
}

// The threads setting reaches the search from the settings file (terminal) and
// from "set" (kiv), up to the largest thread count.
TEST_F(Session, EveryThreadCountSearchesInBothConsoleModes) {
  for (int threads : {2, 16}) {
    SCOPED_TRACE(threads);
    const std::string count = std::to_string(threads);
    Child_Result kiv = run({"kiv"}, "set threads " + count + "\ninit\ndepth 10\ngo\nquit\n");
    EXPECT_EQ(kiv.exit_code, 0);
    EXPECT_EQ(kiv.err, "");
    EXPECT_NE(kiv.out.find("\nmove "), std::string::npos) << kiv.out;

    write_ini("book = false\nbb-size = 0\ntt-size = 16\nthreads = " + count + "\n");
    Child_Result terminal = run({}, "depth 10\ng\nq\n");
    EXPECT_EQ(terminal.exit_code, 0);
    EXPECT_EQ(terminal.err, "");
    EXPECT_EQ(count_of(terminal.out, "I play "), 1) << terminal.out;
  }
}

TEST_F(Session, TerminalSession) {
  Child_Result r = run({}, "h\ndepth 2\n32-28\nu\nr\nfen W:W31-50:B1-2x\nxyz\nR\n46-41\n"
                           "b\nq\n32-27\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const std::string help =
      "(0) human players\n(1) human vs. computer\n(2) computer players\n(b)oard\n(g)o\n"
      "(h)elp\n(n)ew game\n(q)uit\n(r)edo\n(r)edo (a)ll\n(u)ndo\n(u)ndo (a)ll\n\n"
      "depth <n>\nfen <s>\ntime <n>\n\n"
      "moves: 32-28; captures with x: 27x18, or 27x18x22 naming a captured square\n"
      "(needed only when two captures share their first and last squares);\n"
      "an empty line plays the only legal move\n"
      "board: O white man, @ white king, * black man, # black king, - empty square;\n"
      "the numbers beside it are the squares\n\n";
  const std::string start_board =
      "  *   *   *   *   *     01  02  03  04  05\n"
      "*   *   *   *   *     06  07  08  09  10\n";
  expect_in_order(r.out, {start_board, "white to play\n\n> \n", help,
                          "-   -   O   -   -     26  27  28  29  30\n", "black to play\n\n",
                          "white to play\n\nI play ", "> \n", "black to play\n\n> \n",
                          "white to play\n\n> \n", "bad FEN\n\n> \n", "???\n\n> \n",
                          "???\n\n> \n", "illegal move\n\n> \n", "white to play\n\n> \n"});
  // One board at start, one per move, undo, redo and "b": 6 in all.
  EXPECT_EQ(count_of(r.out, "01  02  03  04  05"), 6);
  EXPECT_EQ(count_of(r.out, "I play "), 1);
}

// Words a newcomer tries: "help", "quit" and "exit"; a capture typed with
// "-"; a depth or time that is not a positive number, which changes nothing.
TEST_F(Session, TerminalExplainsWhatItDoesNotTake) {
  for (const char* quit : {"quit", "exit"}) {
    SCOPED_TRACE(quit);
    Child_Result r = run({}, "help\nfen W:W32:B27,5\n32-21\n32-2x\ndepth x\ndepth 0\ndepth\ntime -1\n"
                             "time 0\ntime soon\n" + std::string(quit) + "\nb\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    const std::string depth = "depth wants a whole number of plies from 1 to 99\n\n> \n";
    const std::string time = "time wants a number of seconds above 0\n\n> \n";
    expect_in_order(r.out, {"(h)elp\n", "moves: 32-28", "white to play\n\n> \n",
                            "illegal move (captures are written with x: 32x21)\n\n> \n", "???\n\n> \n", depth,
                            depth, depth, time, time, time});
    EXPECT_EQ(count_of(r.out, "01  02  03  04  05"), 2);  // the start and the "fen": nothing after quitting
    EXPECT_EQ(count_of(r.out, "I play "), 0);
  }
}

// Two kings against a man: every depth finds the same win, which the
// terminal shows once rather than once per depth.
TEST_F(Session, TerminalShowsASearchLineOnlyWhenItChanges) {
  Child_Result r = run({}, "fen W:WK46,K50:B5\ndepth 30\ng\nq\n");
  EXPECT_EQ(r.exit_code, 0);
  // "12/ 3.0 +19.97   211   0.00  0.0  46-14 5-10 14x5": depth/average depth, score, ...
  std::istringstream lines(r.out);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    int depth = 0;
    double average = 0, score = 0;
    count += std::sscanf(line.c_str(), "%d/%lf%lf", &depth, &average, &score) == 3;
  }
  EXPECT_EQ(count, 1) << r.out;
  expect_in_order(r.out, {"12/", "I play "});
}

TEST_F(Session, TerminalRefusesMovesWhenTheRecordIsFull) {
  // Two kings shuffling long after the 25-move rule: people may play on
  // until the game record is full.
  std::string input = "0\nfen W:WK46:BK1\n";
  const char* cycle[] = {"46-41", "1-6", "41-46", "6-1"};
  for (int i = 0; i < 1024; ++i) input += std::string(cycle[i % 4]) + "\n";
  input += "46-41\nu\nq\n";
  Child_Result r = run({}, input);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(count_of(r.out, "game record full: no more moves\n"), 1);
  expect_in_order(r.out, {"draw #", "game record full: no more moves\n\n> \n", "draw #"});
  // Start, the new game, 1024 moves and the undo.
  EXPECT_EQ(count_of(r.out, "01  02  03  04  05"), 1027);
}

// End of input while the engine thinks: the search gives its answer as usual
// (a limited one at its limit, an open one at once), then the process ends.
TEST_F(Session, EndOfInputDuringASearchStillGivesItsAnswer) {
  const std::string start = "pos wbbbbbbbbbbbbbbbbbbbbeeeeeeeeeewwwwwwwwwwwwwwwwwwww\n";
  for (const char* request : {"time 1000\ngo\n", "depth 6\ngo\n", "level 0 60000 0\ngo\n", "analyse\n",
                              "ponder\n"}) {
    SCOPED_TRACE(request);
    Child_Result r = run({"kiv"}, "init\n" + start + request);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("\nmove "), std::string::npos) << r.out;
  }
  Child_Result terminal = run({}, "time 1\nfen W:W31-40,42-50:B1-17,19-21\n33-29\n");
  EXPECT_EQ(terminal.exit_code, 0);
  EXPECT_EQ(count_of(terminal.out, "I play "), 1) << terminal.out;
}

TEST_F(Session, ALineTypedDuringSelfPlayEndsItAfterTheMove) {
  // "b" waits in the mailbox while the engine plays both sides: it stops the
  // first search, and is then read as a command once that move is played.
  Child_Result r = run({}, "time 1\n2\nb\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(count_of(r.out, "I play "), 1) << r.out;
  expect_in_order(r.out, {"I play ", "> ", "black to play", "> "});
}


}  // namespace
