// The generator against a brute-force solution, and the probe on its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/text.h"
#include "brute_force.h"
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

TEST_F(Generator, RejectsBadArguments) {
  for (const char* arguments : {"", "--pieces 7", "--pieces 1", "--pieces x", "--pieces 3 --verify 3", "--threads 0 --pieces 2",
                                "--pieces", "--frobnicate 2"}) {
    Tool_Run r = run_bbgen(arguments);
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_NE(r.errors.find("usage: "), std::string::npos) << arguments;
  }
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
  fs::path made = fs::path(files(3)).parent_path();
  fs::path cwd = fs::current_path(), root = made;
  root += "-root";
  fs::create_directories(root / "data");
  fs::copy(made, root / "data" / "bb", fs::copy_options::recursive);
  for (BB_File& f : BB_Files) f = BB_File{};
  fs::current_path(root);
  set_bb_size(2);
  testing::internal::CaptureStdout();
  bb_init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "init bitbase\n");
  fs::current_path(cwd);
  fs::remove_all(root);
  for (int id = 0; id < BB_Materials; ++id)
    EXPECT_EQ(BB_Files[id].size > 0, bb_own_has_piece(id) && bb_opp_has_piece(id) && bb_piece_count(id) == 2)
        << bb_material_name(id);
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
