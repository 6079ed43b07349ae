// `orvo dxp` against a hostile peer over the loopback address: garbage bytes,
// overlong messages, messages split at every byte, a flood of chat, messages
// out of turn and requests with every field wrong. The engine refuses each
// with one line on its error stream, answers where the protocol asks for an
// answer, keeps playing, and ends only where the protocol ends it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "board/gen.h"
#include "board/text.h"
#include "dxp/message.h"
#include "dxp/peer.h"
#include "front/engine.h"
#include "support/orvo_process.h"

namespace {

using dxp_test::Peer;

constexpr int Reply_Time = 30000;  // generous: the engine runs under the sanitizers
const std::string Engine_Field = "Orvo 2.0                        ";
const std::string Peer_Field = "Hostile                         ";
// A request that makes the engine White, 75 moves and no clock time, so that
// each search stops after its first iterations.
const std::string Request = "R01" + Peer_Field + "W000075A";

// `orvo dxp` as a server on a free loopback port, and the peer connected to it.
struct Engine {
  Engine()
      : port(dxp_test::free_port()),
        process("dxp", "dxp-server = true\ndxp-initiator = false\ndxp-port = " + std::to_string(port) +
                           "\nbook = false\nbb-size = 0\ntt-size = 12\nthreads = 1\n"),
        peer(std::make_unique<Peer>(dxp_test::connect_within(port, Reply_Time))) {}

  int wait() { return process.wait(Reply_Time); }
  std::string out() const { return process.out(); }
  std::string err() const { return process.err(); }

  int port;
  test_support::Orvo_Process process;
  std::unique_ptr<Peer> peer;
};

class HostilePeer : public ::testing::Test {
 public:
  static void SetUpTestSuite() { build_tables(); }
  void SetUp() override {
    if (!test_support::have_program()) GTEST_SKIP() << "needs the orvo program and data/eval";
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
  EXPECT_EQ(test_support::count_of(err, "malformed "), garbage) << err;
  EXPECT_EQ(test_support::count_of(err, "\n"), garbage + 3) << err;  // each refusal is one line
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
  EXPECT_EQ(test_support::count_of(out, "chat: " + std::string(100, 'x') + "?[2J??" + std::string(148, 'y') + "\n"),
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
  EXPECT_EQ(test_support::count_of(err, "malformed GAMEREQ ignored"), 8) << err;
  EXPECT_EQ(test_support::count_of(err, "\n"), int(std::size(cases)) - 1 + 4) << err;  // version 2 is not an error
}

TEST_F(HostilePeer, ProcessEndsOnlyWhereTheProtocolEndsIt) {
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
