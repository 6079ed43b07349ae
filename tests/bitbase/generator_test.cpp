// The generator against a brute-force solution, and the probe on its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/text.h"
#include "brute_force.h"
#include "support/remove_at_exit.h"
#include "front/game.h"
#include "tables.h"

namespace fs = std::filesystem;

namespace {

struct Tool_Run {
  int status;
  std::string output, errors;  // standard output, standard error
};

std::string read_and_remove(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  fs::remove(path);
  return text.str();
}

Tool_Run run_bbgen(const std::string& arguments) {
  fs::path out = fs::temp_directory_path() / ("orvo-bbgen-out-" + std::to_string(::getpid()));
  fs::path err = out;
  err += ".err";
  std::string command = "timeout 600 " ORVO_BINARY_DIR "/orvo-bbgen " + arguments + " >" + out.string() + " 2>" +
                        err.string();
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_and_remove(out), read_and_remove(err)};
}

bool has_line(const std::string& output, const std::string& start) {
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

std::vector<int> materials_up_to(int pieces) {
  std::vector<int> ids;
  for (int id = 0; id < BB_Materials; ++id)
    if (bb_own_has_piece(id) && bb_opp_has_piece(id) && bb_piece_count(id) <= pieces) ids.push_back(id);
  return ids;
}

// Files of 2..pieces pieces made once per test program in a temporary
// directory, loaded into the engine's tables.
class Generator : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    for (auto& [pieces, dir] : made_) fs::remove_all(dir);
    made_.clear();
  }
  void SetUp() override {
    init_bitbase_test_tables();
    set_bb_size(6);
  }
  static std::string files(int pieces) {
    auto found = made_.find(pieces);
    if (found == made_.end()) {
      fs::path dir = fs::temp_directory_path() / ("orvo-bbgen-" + std::to_string(::getpid()) + "-" + std::to_string(pieces));
      fs::remove_all(dir);
      remove_at_exit(dir);
      outputs_[pieces] = run_bbgen("--pieces " + std::to_string(pieces) + " --threads 2 --out " + dir.string());
      found = made_.emplace(pieces, dir.string() + "/").first;
    }
    const Tool_Run& made = outputs_[pieces];
    EXPECT_EQ(made.status, 0) << made.output << made.errors;
    for (int id : materials_up_to(pieces)) EXPECT_FALSE(bb_read(BB_Files[id], id, found->second));
    return found->second;
  }
  static const Tool_Run& output(int pieces) { return outputs_[pieces]; }
  // A copy of the made files, for tests that change them.
  static std::string copy_of_files(int pieces, const std::string& name) {
    fs::path copy = fs::path(files(pieces)).parent_path();
    copy += "-" + name;
    fs::remove_all(copy);
    fs::copy(files(pieces), copy, fs::copy_options::recursive);
    return copy.string() + "/";
  }

  static std::map<int, std::string> made_;
  static std::map<int, Tool_Run> outputs_;
};

std::map<int, std::string> Generator::made_;
std::map<int, Tool_Run> Generator::outputs_;

TEST_F(Generator, MakesEveryMaterialOfTwoAndThreePieces) {
  std::string dir = files(3);
  for (int id : materials_up_to(3)) {
    EXPECT_TRUE(fs::exists(dir + bb_file_name(id))) << bb_file_name(id);
    EXPECT_TRUE(has_line(output(3).output, bb_material_name(id) + "  positions ")) << bb_material_name(id);
  }
  EXPECT_FALSE(fs::exists(dir + "4"));
}

TEST_F(Generator, ProbeAgreesWithBruteForceEverywhere) {
  // Capture-free positions read the files directly; the others resolve their
  // captures into smaller materials first.
  files(3);
  Brute_Force brute;
  const std::vector<Board>& positions = brute.positions();
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Board& pos = positions[i];
    ASSERT_TRUE(bb_pos_ok(pos));
    ASSERT_EQ(bb_probe(pos), brute.value(i)) << fen_write(pos);
    List captures;
    gen_captures(captures, pos);
    if (captures.size() == 0) {
      ++quiet;
      ASSERT_EQ(bb_probe_quiet(pos), brute.value(i)) << fen_write(pos);
    }
  }
  EXPECT_GT(quiet, positions.size() / 2);
}

TEST_F(Generator, VerifyAcceptsTheFilesAndCatchesAChangedValue) {
  Tool_Run ok = run_bbgen("--verify 3 --threads 2 --dir " + files(3));
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_TRUE(has_line(ok.output, "2100  positions 37858  wins 23532  losses 572  draws 13754  disagreements 0"))
      << ok.output;

  // Turn the first run of a file into another value: the run length (and so
  // the load) stays right, the values no longer agree with their children.
  std::string changed = copy_of_files(3, "changed");
  std::string path = changed + "3/2100";
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t longest = 0;
  for (std::size_t i = 1; i < bytes.size(); ++i)
    if (std::uint8_t(bytes[i]) > std::uint8_t(bytes[longest])) longest = i;
  std::uint8_t b = std::uint8_t(bytes[longest]);
  bytes[longest] = char(b - b % 3 + (b % 3 + 1) % 3);
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  Tool_Run bad = run_bbgen("--verify 3 --threads 2 --dir " + changed);
  EXPECT_NE(bad.status, 0) << bad.output;
  EXPECT_FALSE(has_line(bad.output, "2100  positions 37858  wins 23532  losses 572  draws 13754  disagreements 0"));

  fs::remove(path);
  Tool_Run missing = run_bbgen("--verify 3 --dir " + changed);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.errors.find("unable to open file \"" + path + "\""), std::string::npos) << missing.output;
  fs::remove_all(changed);
}

TEST_F(Generator, ResumeMakesOnlyWhatIsMissingOrDamaged) {
  std::string copy = copy_of_files(3, "resume");
  auto kept_time = fs::last_write_time(copy + "3/1011");
  // A damaged file and a missing one: each is made again with its twin.
  std::ofstream(copy + "3/2100", std::ios::binary | std::ios::trunc).put(0);
  fs::remove(copy + "2/1100");
  Tool_Run again = run_bbgen("--pieces 3 --threads 2 --out " + copy);
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(has_line(again.output, "1100  positions 1865  wins 616  losses 450  draws 799")) << again.output;
  EXPECT_TRUE(has_line(again.output, "2100  positions 37858  wins 23532")) << again.output;
  EXPECT_TRUE(has_line(again.output, "1200  positions ")) << again.output;
  EXPECT_TRUE(has_line(again.output, "1011  made already")) << again.output;
  EXPECT_TRUE(has_line(again.output, "0011  made already")) << again.output;
  EXPECT_EQ(fs::last_write_time(copy + "3/1011"), kept_time);
  for (const char* name : {"2/1100", "3/2100"}) {
    std::ifstream a(files(3) + name, std::ios::binary), b(copy + name, std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {})) << name;
  }
  fs::remove_all(copy);
}

// Starts orvo-bbgen with `arguments` (its output thrown away) and kills it
// with SIGKILL after `delay`, unless it has ended by then.
void run_and_kill(const std::vector<std::string>& arguments, std::chrono::microseconds delay) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    std::string program = ORVO_BINARY_DIR "/orvo-bbgen";
    argv.push_back(program.data());
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(Generator, RunsKilledAtRandomMomentsResumeToTheSameFiles) {
  std::string reference = files(3);
  fs::path dir = fs::path(reference).parent_path();
  dir += "-killed";
  fs::remove_all(dir);
  // Kill moments spread over the length of a whole run, measured first.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_bbgen("--pieces 3 --threads 2 --out " + dir.string() + "-timed").status, 0);
  auto length = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  fs::remove_all(dir.string() + "-timed");
  std::mt19937 random(17);
  for (int kill = 0; kill < 6; ++kill)
    run_and_kill({"--pieces", "3", "--threads", "2", "--out", dir.string()},
                 std::chrono::microseconds(random() % std::max<std::int64_t>(1, length.count())));
  Tool_Run finished = run_bbgen("--pieces 3 --threads 2 --out " + dir.string());
  ASSERT_EQ(finished.status, 0) << finished.output << finished.errors;
  for (int id : materials_up_to(3)) {
    std::ifstream a(reference + bb_file_name(id), std::ios::binary), b(dir / bb_file_name(id), std::ios::binary);
    ASSERT_TRUE(b) << bb_file_name(id);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}))
        << bb_file_name(id);
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  fs::remove_all(dir);
}

TEST_F(Generator, RejectsBadArgumentsNamingTheOption) {
  struct Case {
    const char* arguments;
    const char* named;  // in the error message
  };
  const Case cases[] = {
      {"", "--pieces or --verify"},        {"--pieces 7", "--pieces"},
      {"--pieces 1", "--pieces"},          {"--pieces x", "--pieces"},
      {"--pieces 3 --verify 3", "--verify"}, {"--threads 0 --pieces 2", "--threads"},
      {"--pieces", "--pieces"},            {"--frobnicate 2", "--frobnicate"},
  };
  for (const Case& c : cases) {
    Tool_Run r = run_bbgen(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_NE(r.errors.find(c.named), std::string::npos) << c.arguments << "\n" << r.errors;
    EXPECT_NE(r.errors.find("usage: "), std::string::npos) << c.arguments;
  }
  Tool_Run help = run_bbgen("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--pieces", "--verify", "--threads", "--out", "data/bb/"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option << "\n" << help.output;
}

TEST_F(Generator, PositionsWithASideWithoutPiecesNeedNoTable) {
  // No table exists for these: the side without pieces has lost, whoever is to move.
  Board pos = fen_read("W:W33:B12");
  pos.pieces[Black] = 0;
  EXPECT_EQ(bb_probe(pos), BB_Win);
  EXPECT_EQ(bb_probe_quiet(pos), BB_Win);
  pos.turn = Black;
  EXPECT_EQ(bb_probe(pos), BB_Loss);
  EXPECT_EQ(bb_probe_quiet(pos), BB_Loss);
  // White to move must take the last black piece.
  EXPECT_EQ(bb_probe(fen_read("W:W33:B28")), BB_Win);
}

TEST_F(Generator, WhichPositionsMayBeProbed) {
  struct Case {
    int bb_size;
    const char* fen;
    bool ok;
  };
  const Case cases[] = {
      {6, "W:W33:B12", true},
      {0, "W:W33:B12", false},
      {2, "W:W33:B12", true},
      {2, "W:W33,34:B12", false},
      {4, "W:W31,32,33:B12,13", false},
      {6, "W:W31,32,33:B12,13,14", true},
      {6, "W:W31,32,33,34:B12,13,14", false},
      {6, "W:WK3:BK48", true},
  };
  for (const Case& c : cases) {
    set_bb_size(c.bb_size);
    EXPECT_EQ(bb_pos_ok(fen_read(c.fen)), c.ok) << c.bb_size << " " << c.fen;
  }
  // A set-up man on the row where it would have been crowned has no entry.
  set_bb_size(6);
  Board pos = fen_read("W:W33:B12");
  pos.pieces[White] = bit(square_to_bit[2]);
  EXPECT_FALSE(bb_pos_ok(pos));
  pos = fen_read("B:W33:B12");
  pos.pieces[Black] = bit(square_to_bit[47]);
  EXPECT_FALSE(bb_pos_ok(pos));
}

TEST_F(Generator, InitLoadsTheMaterialsUpToTheSetSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path made = fs::path(files(3)).parent_path();
  fs::path cwd = fs::current_path(), root = made;
  root += "-root";
  remove_at_exit(root);
  fs::create_directories(root / "data");
  fs::copy(made, root / "data" / "bb", fs::copy_options::recursive);
  auto loaded_counts = [] {
    std::vector<bool> counts(BB_Max_Pieces + 1, false);
    for (const BB_File& f : BB_Files)
      if (f.size > 0) counts[bb_piece_count(f.id)] = true;
    return counts;
  };
  fs::current_path(root);
  struct Case {
    int bb_size;
    std::string output;
    std::vector<bool> loaded;  // by piece count
    int bb_size_after;
  };
  const std::string make = "(make them with: build/release/orvo-bbgen --pieces ";
  const Case cases[] = {
      {2, "init bitbase\n", {false, false, true, false, false, false, false}, 2},
      {3, "init bitbase\n", {false, false, true, true, false, false, false}, 3},
      // Piece counts without any file are left out, on one line naming the command.
      {4, "init bitbase\nbitbases of 4 pieces not found, using up to 3 " + make + "4)\n",
       {false, false, true, true, false, false, false}, 3},
      {6, "init bitbase\nbitbases of 4 to 6 pieces not found, using up to 3 " + make + "6)\n",
       {false, false, true, true, false, false, false}, 3},
  };
  for (const Case& c : cases) {
    for (BB_File& f : BB_Files) f = BB_File{};
    set_bb_size(c.bb_size);
    testing::internal::CaptureStdout();
    bb_init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.bb_size;
    EXPECT_EQ(loaded_counts(), c.loaded) << c.bb_size;
    EXPECT_EQ(settings::bb_size, c.bb_size_after) << c.bb_size;
  }
  // A piece count that is only partly there, or a damaged file, ends the start.
  set_bb_size(3);
  fs::remove(root / "data" / "bb" / "3" / "1011");
  EXPECT_EXIT(bb_init(), ::testing::ExitedWithCode(1), "unable to open file \"data/bb/3/1011\"");
  std::ofstream(root / "data" / "bb" / "3" / "1011", std::ios::binary).put(0);
  EXPECT_EXIT(bb_init(), ::testing::ExitedWithCode(1), "unmatched uncompressed size: data/bb/3/1011");
  // Without any file the engine plays without bitbases.
  fs::remove_all(root / "data" / "bb");
  set_bb_size(6);
  testing::internal::CaptureStdout();
  bb_init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "init bitbase\nbitbases not found in data/bb/, playing without them " + make + "6)\n");
  EXPECT_FALSE(settings::bb);
  fs::current_path(cwd);
  fs::remove_all(root);
  set_bb_size(6);
  files(3);
}

TEST_F(Generator, BoardPrintShowsTheVerdict) {
  struct Case {
    int bb_size;
    std::string fen;
    std::string status;
  };
  Board won = fen_read("W:W33:B12");
  won.pieces[Black] = 0;
  const Case cases[] = {
      {2, "W:W33:B28", "white to play, bitbase win"},
      {2, "B:W33:B28", "black to play, bitbase win"},
      {2, "W:WK46:BK5", "white to play, bitbase loss"},  // every king move can be taken
      {2, "W:WK47:BK5", "white to play, bitbase draw"},
      {0, "W:WK46:BK5", "white to play"},
      {2, "W:W32,33:B28", "white to play"},  // three pieces
      {2, fen_write(won), "white to play, bitbase win"},
  };
  files(2);
  for (const Case& c : cases) {
    set_bb_size(c.bb_size);
    Pos pos;
    pos.init_fen(c.fen);
    testing::internal::CaptureStdout();
    print_position(pos);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("\n" + c.status + "\n\n"), std::string::npos) << c.fen << "\n" << text;
  }
}

TEST(Values, FlipBetterAndNames) {
  EXPECT_EQ(bb_flip(BB_Win), BB_Loss);
  EXPECT_EQ(bb_flip(BB_Loss), BB_Win);
  EXPECT_EQ(bb_flip(BB_Draw), BB_Draw);
  EXPECT_EQ(bb_flip(BB_Unknown), BB_Unknown);
  // From best to worst: win, draw, unknown, loss.
  const BB_Value order[] = {BB_Win, BB_Draw, BB_Unknown, BB_Loss};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      BB_Value best = order[std::min(i, j)];
      EXPECT_EQ(bb_better(order[i], order[j]), best) << i << " " << j;
    }
  EXPECT_STREQ(bb_value_name(0), "draw");
  EXPECT_STREQ(bb_value_name(1), "loss");
  EXPECT_STREQ(bb_value_name(2), "win");
  EXPECT_STREQ(bb_value_name(3), "unknown");
  EXPECT_STREQ(bb_value_name(-1), "unknown");
  EXPECT_STREQ(bb_result_name(-5), "loss");
  EXPECT_STREQ(bb_result_name(0), "draw");
  EXPECT_STREQ(bb_result_name(2), "win");
}

}  // namespace
