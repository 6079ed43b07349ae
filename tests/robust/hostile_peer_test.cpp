// `orvo dxp` against a hostile peer over the loopback address: garbage bytes,
// overlong messages, messages split at every byte, a flood of chat, messages
// out of turn and requests with every field wrong. The engine refuses each
// with one line on its error stream, answers where the protocol asks for an
// answer, keeps playing, and ends only where the protocol ends it.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "board/gen.h"
#include "board/text.h"
#include "dxp/message.h"
#include "dxp/peer.h"
#include "front/engine.h"

namespace {

namespace fs = std::filesystem;
using dxp_test::Peer;

constexpr int Reply_Time = 30000;  // generous: the engine runs under the sanitizers
const std::string Engine_Field = "Orvo 2.0                        ";
const std::string Peer_Field = "Hostile                         ";
// A request that makes the engine White, 75 moves and no clock time, so that
// each search stops after its first iterations.
const std::string Request = "R01" + Peer_Field + "W000075A";

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// `orvo dxp` as a server on a free loopback port, in a directory of its own
// with its own settings and a copy of the evaluation weights; killed if it
// outlives the test.
class Engine {
 public:
  Engine() {
    std::string templ = (fs::temp_directory_path() / "orvo-hostile-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return;
    dir_ = templ;
    fs::create_directories(dir_ / "data");
    fs::copy_file(fs::path(ORVO_SOURCE_DIR) / "data" / "eval", dir_ / "data" / "eval");
    port_ = dxp_test::free_port();
    std::ofstream(dir_ / "orvo.ini") << "dxp-server = true\ndxp-initiator = false\n"
                                     << "dxp-port = " << port_ << "\n"
                                     << "book = false\nbb-size = 0\ntt-size = 12\nthreads = 1\n";
    const std::string program = ORVO_BINARY_DIR "/orvo";
    const std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      ::execl(program.c_str(), "orvo", "dxp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    peer.reset(new Peer(dxp_test::connect_within(port_, Reply_Time)));
  }
  ~Engine() {
    peer.reset();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The exit code; -1 if the process died of a signal or had to be killed
  // because it did not end in time.
  int wait() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Reply_Time);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out() const { return read_file(dir_ / "out"); }
  std::string err() const { return read_file(dir_ / "err"); }

  std::unique_ptr<Peer> peer;

 private:
  fs::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool exited_ = false;
};

class HostilePeer : public ::testing::Test {
 public:
  static void SetUpTestSuite() { build_tables(); }
  void SetUp() override {
    if (!fs::exists(fs::path(ORVO_BINARY_DIR "/orvo")) ||
        !fs::exists(fs::path(ORVO_SOURCE_DIR "/data/eval")))
      GTEST_SKIP() << "needs the orvo program and data/eval";
    restart();
  }

  // A fresh engine, connected.
  void restart() {
    engine = std::make_unique<Engine>();
    ASSERT_TRUE(engine->peer->connected());
  }
  Peer& peer() { return *engine->peer; }

  // Sends a request for a game in which the engine is White and reads its
  // acceptance and its first move.
  void start_game_as_black() {
    ASSERT_TRUE(peer().send(Request));
    ASSERT_EQ(peer().receive(Reply_Time), "A" + Engine_Field + "0");
    pos.init_fen(Start_FEN);
    take_engine_move();
  }

  void take_engine_move() {
    auto text = peer().receive(Reply_Time);
    ASSERT_TRUE(text.has_value()) << engine->err();
    const DXP_Message m = dxp_parse(*text);
    ASSERT_EQ(m.type, DXP_Move) << *text;
    List list;
    gen_moves(list, pos);
    Bit captured = 0;
    for (int i = 0; i < m.captured_count; ++i) captured |= bit(square_to_bit[m.captured[i] - 1]);
    const Move named = make_move(square_to_bit[m.from - 1], square_to_bit[m.to - 1], captured);
    if (list.contains(named)) {
      pos.play(named);
      return;
    }
    FAIL() << "the engine played a move that is not legal: " << *text;
  }

  // A legal reply as a MOVE text, played on the test's own board.
  std::string reply() {
    List list;
    gen_moves(list, pos);
    const Move mv = list.move(list.size() - 1);
    DXP_Message m;
    m.from = bit_to_square[move_from(mv)] + 1;
    m.to = bit_to_square[move_to(mv)] + 1;
    for (Bit c = move_captured(mv); c != 0; c = remove_lowest(c))
      m.captured[m.captured_count++] = bit_to_square[lowest_bit(c)] + 1;
    pos.play(mv);
    return dxp_format(DXP_Move, m);
  }

  // The engine answers the next GAMEEND (stop code 1) and ends with exit 0.
  void end_match() {
    ASSERT_TRUE(peer().send("E01"));
    EXPECT_EQ(peer().receive(Reply_Time), "E01");
    EXPECT_EQ(engine->wait(), 0) << engine->err();
  }

  std::unique_ptr<Engine> engine;
  Pos pos;
};

TEST_F(HostilePeer, GarbageAndMessagesOutOfTurnAreRefusedOneLineEach) {
  // Random bytes cut into messages by NUL bytes; the few cuts that happen to
  // be well-formed messages are left out, so that every one is refused.
  std::mt19937 random(2026);
  int garbage = 0;
  std::string bytes;
  while (garbage < 300) {
    std::string text(random() % 60, '\0');
    for (char& c : text) c = char(1 + random() % 255);
    if (!text.empty() && random() % 2) text[0] = "RAMECBK"[random() % 7];  // a known type, then nonsense
    try {
      dxp_parse(text);
      continue;
    } catch (const Bad_Input&) {
    }
    bytes += text + '\0';
    ++garbage;
  }
  ASSERT_TRUE(peer().send_raw(bytes));
  // Out of turn: a move, a take-back and a game end before any game.
  ASSERT_TRUE(peer().send("M0003322800"));
  ASSERT_TRUE(peer().send("B001W"));
  ASSERT_TRUE(peer().send("E10"));
  // Nothing was answered: the next message is the reply to this request.
  start_game_as_black();
  end_match();

  const std::string err = engine->err();
  EXPECT_EQ(count_of(err, "malformed "), garbage) << err;
  EXPECT_EQ(count_of(err, "\n"), garbage + 3) << err;  // each refusal is one line
  for (const char* line : {"MOVE before any game ignored", "BACKREQ before any game ignored",
                           "GAMEEND before any game ignored"})
    EXPECT_NE(err.find(line), std::string::npos) << line;
}

TEST_F(HostilePeer, MessagesSplitAtEveryByteAndChatFloodArriveWhole) {
  // Each byte of the request and of every move in its own write.
  auto send_bytewise = [&](const std::string& message) {
    const std::string framed = message + '\0';
    for (char c : framed) {
      ASSERT_TRUE(peer().send_raw(std::string(1, c)));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  send_bytewise(Request);
  ASSERT_EQ(peer().receive(Reply_Time), "A" + Engine_Field + "0");
  pos.init_fen(Start_FEN);
  take_engine_move();
  for (int i = 0; i < 3; ++i) {
    send_bytewise(reply());
    take_engine_move();
  }

  // A flood of chat of the longest length that fits, with control codes in
  // it, in one write: every line is printed, with the codes made harmless.
  const int flood = 1000;
  const std::string chat = "C" + std::string(100, 'x') + "\x1b[2J\r\a" + std::string(148, 'y');
  ASSERT_EQ(chat.size(), 255u);
  std::string all;
  for (int i = 0; i < flood; ++i) all += chat + '\0';
  ASSERT_TRUE(peer().send_raw(all));
  ASSERT_TRUE(peer().send(reply()));
  take_engine_move();
  end_match();

  const std::string out = engine->out();
  EXPECT_EQ(count_of(out, "chat: " + std::string(100, 'x') + "?[2J??" + std::string(148, 'y') + "\n"),
            flood);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(engine->err(), "");
}

TEST_F(HostilePeer, RequestsWithBadFieldsAreRefusedAndTheGameGoesOn) {
  start_game_as_black();
  const std::string board = std::string(20, 'z') + std::string(10, 'e') + std::string(20, 'w');
  struct Case {
    std::string text;
    std::string answer;  // "" for a malformed message, which gets none
  };
  const Case cases[] = {
      {"Rxx" + Peer_Field + "W005075A", ""},             // version not a number
      {"R02" + Peer_Field + "W005075A", "1"},            // a later version
      {"R01" + Peer_Field + "X005075A", "2"},            // colour neither W nor Z
      {"R01" + Peer_Field + "Wab5075A", ""},             // time not a number
      {"R01" + Peer_Field + "W-05075A", "2"},            // negative time
      {"R01" + Peer_Field + "W005-75A", "2"},            // negative number of moves
      {"R01" + Peer_Field + "W005075C", ""},             // unknown start
      {"R01" + Peer_Field + "W005075", ""},              // start missing
      {"R01" + Peer_Field + "W005075AA", ""},            // one character too many
      {"R01" + Peer_Field.substr(1) + "W005075A", ""},   // name one short
      {"R01" + Peer_Field + "W005075BX" + board, "2"},   // bad colour to move
      {"R01" + Peer_Field + "W005075BW" + board.substr(1) + "q", "2"},  // bad square
      {"R01" + Peer_Field + "W005075BW" + board.substr(1), ""},         // board short
      {"R01" + Peer_Field + "W005075BW" + board + "e", ""},             // board long
      {"R01" + Peer_Field + "W005075BW" + std::string(50, 'w'), "2"},   // men crowned
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer().send(c.text));
    if (!c.answer.empty()) {
      EXPECT_EQ(peer().receive(Reply_Time), "A" + Engine_Field + c.answer) << c.text;
    }
  }
  // Take-backs beyond the game or to a negative move are refused; then the
  // game goes on where it was.
  for (const char* text : {"B999W", "B-01W", "B002W", "B000X"}) {
    ASSERT_TRUE(peer().send(text));
    EXPECT_EQ(peer().receive(Reply_Time), "K2") << text;
  }
  ASSERT_TRUE(peer().send(reply()));
  take_engine_move();
  end_match();
  const std::string err = engine->err();
  EXPECT_EQ(count_of(err, "malformed GAMEREQ ignored"), 8) << err;
  EXPECT_EQ(count_of(err, "\n"), int(std::size(cases)) - 1 + 4) << err;  // version 2 is not an error
}

TEST_F(HostilePeer, TheProtocolsEndsEndTheProcess) {
  struct Ending {
    const char* name;
    std::function<void(HostilePeer&)> act;
    int code;
    const char* why;  // the line that says why, on standard error or output
  };
  const Ending endings[] = {
      {"overlong message", [](HostilePeer& t) { t.peer().send_raw(std::string(300, 'C')); }, 1,
       "socket buffer overflow"},
      {"peer closes", [](HostilePeer& t) { t.peer().close(); }, 0, "connection closed"},
      {"illegal move",
       [](HostilePeer& t) {
         t.start_game_as_black();
         t.peer().send("M0001323000");  // 32 to 30 is no move
       },
       1, "illegal move: 32-30"},
      {"no more games before any game", [](HostilePeer& t) { t.peer().send("E01"); }, 0,
       "GAMEEND before any game ignored"},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    if (&e != &endings[0]) restart();  // each ending in an engine of its own
    e.act(*this);
    EXPECT_EQ(engine->wait(), e.code);
    EXPECT_NE((engine->err() + engine->out()).find(e.why), std::string::npos)
        << engine->err() << engine->out();
  }
}

}  // namespace
