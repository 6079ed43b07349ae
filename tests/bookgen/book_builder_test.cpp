// orvo-book end to end: small books grown with shallow searches in a
// temporary directory, read back by the engine's book reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "book/book.h"

namespace fs = std::filesystem;

namespace {

struct Builder_Run {
  int status = -1;  // exit code
  std::string out;  // standard output
};

// Runs orvo-book from the source directory (where data/eval lives).
Builder_Run run_builder(const std::string& args) {
  const std::string command = "cd '" ORVO_SOURCE_DIR "' && timeout 120 '" ORVO_BINARY_DIR
                              "/orvo-book' " + args + " 2>/dev/null";
  Builder_Run run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The book text read independently of the engine's reader: every position
// with its negamax score, and how many positions the walk wrote.
struct Reference {
  std::map<std::uint64_t, int> score;
  std::set<std::uint64_t> inner;
  int positions = 0;
  bool ok = true;

  explicit Reference(const std::string& text) {
    std::istringstream in(text);
    std::map<std::uint64_t, int> state;  // 1 on the walk's line, 2 done
    std::function<int(const Board&)> walk = [&](const Board& b) -> int {
      const std::uint64_t key = compute_key(b);
      if (state[key] == 1) return 0;
      if (state[key] == 2) return score[key];
      state[key] = 1;
      ++positions;
      int flag = -1;
      ok = ok && bool(in >> flag) && (flag == 0 || flag == 1);
      int s = 0;
      if (!ok) return 0;
      if (flag == 1) {
        inner.insert(key);
        List list;
        gen_moves(list, b);
        list.sort_by_move();
        s = -2001;
        for (int i = 0; i < list.size() && ok; ++i) s = std::max(s, -walk(b.after(list.move(i))));
      } else {
        ok = bool(in >> s);
      }
      state[key] = 2;
      return score[key] = s;
    };
    walk(fen_read(Start_FEN));
    std::string rest;
    ok = ok && !(in >> rest);
  }
};

class Book_Builder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_board_tables();
    init_keys();
  }

  void SetUp() override {
    dir = fs::temp_directory_path() / ("orvo-book-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    book = (dir / "book").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  std::string book;
};

// The root's moves with the scores the builder reports for them.
std::map<std::string, int> reported_moves(const std::string& out) {
  std::map<std::string, int> moves;
  std::istringstream in(out);
  std::string word, move;
  int score;
  while (in >> word)
    if (word == "move" && in >> move >> score) moves[move] = score;
  return moves;
}

// The number the builder prints just before `what`.
int reported_before(const std::string& out, const std::string& what) {
  const auto at = out.find(what);
  if (at == std::string::npos || at == 0) return -1;
  auto start = out.find_last_of(" (", at - 1);
  return start == std::string::npos ? -1 : std::atoi(out.c_str() + start + 1);
}

}  // namespace

// A grown book loads; its backed-up scores are the builder's minimax, and the
// book only plays moves within the margin of the best.
TEST_F(Book_Builder, BookScoresAreTheBuildersMinimax) {
  const Builder_Run run = run_builder("--positions 400 --depth 2 --workers 2 --out '" + book + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string text = slurp(book);

  std::istringstream in(text);
  ASSERT_EQ(book_read(in, fen_read(Start_FEN)), std::nullopt);
  const Reference ref(text);
  ASSERT_TRUE(ref.ok);
  EXPECT_GE(ref.positions, 400);
  EXPECT_NE(run.out.find("wrote " + std::to_string(ref.positions) + " positions"), std::string::npos)
      << run.out;

  // The root moves as the builder scored them, against the file's negamax.
  Pos root;
  root.init_fen(Start_FEN);
  const auto moves = reported_moves(run.out);
  ASSERT_EQ(moves.size(), 9u) << run.out;
  List list;
  gen_moves(list, root);
  for (int i = 0; i < list.size(); ++i) {
    const Move m = list.move(i);
    ASSERT_TRUE(moves.count(move_to_string(m)));
    EXPECT_EQ(moves.at(move_to_string(m)), -ref.score.at(compute_key(root.after(m))));
  }

  // Every inner position: book moves stay within the margin of the best.
  int spread = 0;  // inner positions whose moves do not all score the same
  std::set<std::uint64_t> seen;
  std::function<void(const Pos&)> visit = [&](const Pos& pos) {
    if (!ref.inner.count(pos.key) || !seen.insert(pos.key).second) return;
    List moves_here;
    gen_moves(moves_here, pos);
    int best = -100000, worst = 100000;
    std::map<Move, int> score_of;
    for (int i = 0; i < moves_here.size(); ++i) {
      const int s = -ref.score.at(compute_key(pos.after(moves_here.move(i))));
      score_of[moves_here.move(i)] = s;
      best = std::max(best, s);
      worst = std::min(worst, s);
    }
    spread += best != worst;
    for (const int margin : {0, 50, 150}) {
      for (int draw = 0; draw < 20; ++draw) {
        const Move m = book_move(pos, margin);
        ASSERT_TRUE(score_of.count(m)) << fen_write(pos);
        EXPECT_GE(score_of[m] + margin, best) << fen_write(pos) << " margin " << margin;
      }
    }
    for (int i = 0; i < moves_here.size(); ++i) {
      Pos child;
      child.init(pos.after(moves_here.move(i)));
      visit(child);
    }
  };
  visit(root);
  EXPECT_GT(spread, 0) << "no position of the book tells its moves apart";
}

// Transpositions are written once and read back in place: resuming without
// growing rewrites the same text, and growing keeps every old position.
TEST_F(Book_Builder, ResumeRoundTripsTranspositions) {
  const Builder_Run first = run_builder("--positions 300 --depth 1 --workers 2 --out '" + book + "'");
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_GT(reported_before(first.out, " transpositions"), 0) << first.out;
  const std::string text = slurp(book);

  const Builder_Run again = run_builder("--positions 1 --depth 1 --workers 1 --resume --out '" + book + "'");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(slurp(book), text);

  const Builder_Run grown = run_builder("--positions 600 --depth 1 --workers 2 --resume --out '" + book + "'");
  ASSERT_EQ(grown.status, 0) << grown.out;
  const Reference before(text), after(slurp(book));
  ASSERT_TRUE(before.ok && after.ok);
  EXPECT_GE(after.positions, 600);
  for (const auto& [key, score] : before.score) {
    ASSERT_TRUE(after.score.count(key));
    if (before.inner.count(key)) {
      EXPECT_TRUE(after.inner.count(key));
    } else {
      EXPECT_TRUE(after.inner.count(key) || after.score.at(key) == score);
    }
  }
  std::istringstream in(slurp(book));
  EXPECT_EQ(book_read(in, fen_read(Start_FEN)), std::nullopt);
}

// A book to resume from that is cut short or malformed is refused, and so
// are bad options; the file is left as it was.
TEST_F(Book_Builder, RefusesBadBooksAndOptions) {
  const struct {
    const char* text;  // the book at --out; nullptr: no file
    const char* args;
  } cases[] = {
      {"1 0 5 0 5\n", "--resume"},  // nine children announced, two given
      {"1 0 x\n", "--resume"},
      {"2\n", "--resume"},
      {nullptr, "--resume"},
      {"0 5\n", "--depth 0"},
      {"0 5\n", "--positions"},
      {"0 5\n", "--colour white"},
  };
  for (const auto& c : cases) {
    fs::remove(book);
    if (c.text != nullptr) std::ofstream(book) << c.text;
    const Builder_Run run = run_builder(std::string(c.args) + " --positions 50 --depth 1 --workers 1 --out '" +
                                book + "'");
    EXPECT_NE(run.status, 0) << c.args;
    if (c.text != nullptr) {
      EXPECT_EQ(slurp(book), c.text) << c.args;
    }
  }
}

// The book that ships reads without error and has a move for the start.
TEST_F(Book_Builder, ShippedBookLoads) {
  std::ifstream in(ORVO_SOURCE_DIR "/data/book");
  ASSERT_TRUE(in);
  ASSERT_EQ(book_read(in, fen_read(Start_FEN)), std::nullopt);
  Pos start;
  start.init_fen(Start_FEN);
  EXPECT_NE(book_move(start, 0), Move_None);
}
