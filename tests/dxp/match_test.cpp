// The engine in DXP mode, run as a separate process over the loopback
// address: against a scripted peer, and against a second engine.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/notation.h"
#include "board/text.h"
#include "dxp/message.h"
#include "dxp/peer.h"
#include "support/orvo_process.h"
#include "front/engine.h"

namespace {

namespace fs = std::filesystem;
using dxp_test::Peer;

const std::string Engine_Field = "Orvo 2.0                        ";  // the name padded to 32
const std::string Peer_Name = "Script                          ";

// One `orvo dxp` process in a working directory of its own, with its own
// settings file; started with start().
struct Engine : test_support::Orvo_Process {
  using Orvo_Process::Orvo_Process;
  void start() { Orvo_Process::start("dxp"); }
};

// Settings for quick games: no clock time at all, so every search stops
// after its first iterations, five moves per game, no book, no bitbases.
std::string quick_settings(bool server, bool initiator, int port) {
  std::ostringstream s;
  s << "dxp-server = " << (server ? "true" : "false") << "\n"
    << "dxp-initiator = " << (initiator ? "true" : "false") << "\n"
    << "dxp-port = " << port << "\n"
    << "dxp-time = 0\ndxp-moves = 5\nbb-size = 0\nbook = false\ntt-size = 12\nthreads = 1\n";
  return s.str();
}

bool have_data() { return fs::exists(fs::path(ORVO_SOURCE_DIR) / "data" / "eval"); }

// The legal move of b that a MOVE message names, or Move_None.
Move find_move(const Board& b, const DXP_Message& m) {
  List list;
  gen_moves(list, b);
  for (int i = 0; i < list.size(); ++i) {
    DXP_Message named;
    Move mv = list.move(i);
    if (bit_to_square[move_from(mv)] + 1 != m.from || bit_to_square[move_to(mv)] + 1 != m.to)
      continue;
    Bit captured = 0;
    for (int c = 0; c < m.captured_count; ++c) captured |= bit(square_to_bit[m.captured[c] - 1]);
    if (captured == move_captured(mv)) return mv;
  }
  return Move_None;
}

std::string move_text(Move mv, int seconds = 1) {
  DXP_Message m;
  m.move_time = seconds;
  m.from = bit_to_square[move_from(mv)] + 1;
  m.to = bit_to_square[move_to(mv)] + 1;
  for (Bit c = move_captured(mv); c; c = remove_lowest(c))
    m.captured[m.captured_count++] = bit_to_square[lowest_bit(c)] + 1;
  return dxp_format(DXP_Move, m);
}

class DXPMatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { build_tables(); }
  void SetUp() override {
    if (!have_data()) GTEST_SKIP() << "the evaluation weights data/eval are not in the source tree";
  }

};

const int Reply_Time = 20000;  // milliseconds, for a reply that needs a short search

// The scripted peer's view of the game: the moves played from the start.
struct Script_Game {
  std::vector<Move> moves;
  Pos pos;
  Script_Game() { pos.init_fen(Start_FEN); }
  void play(Move mv) {
    moves.push_back(mv);
    pos.play(mv);
  }
  void go_to(int ply) {
    moves.resize(ply);
    pos.init_fen(Start_FEN);
    for (Move mv : moves) pos.play(mv);
  }
};

TEST_F(DXPMatch, ScriptedPeerIsAnsweredAndWrongMessagesAreIgnored) {
  const int port = dxp_test::free_port();
  Engine engine(quick_settings(true, false, port));
  engine.start();
  Peer peer(dxp_test::connect_within(port, 20000));
  ASSERT_TRUE(peer.connected());

  // Nothing that needs a game is taken before one starts; malformed texts,
  // squares off the board and too many captures are dropped.
  for (const char* text : {"M0012322800", "B001W", "E00", "", "X", "K", "K00", "M12",
                           "M0000510000", "M0000460000",
                           "M001232282101020304050607080910111213141516171819202122"})
    ASSERT_TRUE(peer.send(text));

  // A request split over two writes, merged with a chat: the engine plays
  // White and moves at once after accepting.
  ASSERT_TRUE(peer.send_raw("R01" + Peer_Name.substr(0, 10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(peer.send_raw(Peer_Name.substr(10) + "W000005A" + '\0' + "Chello there" + '\0'));
  EXPECT_EQ(peer.receive(Reply_Time), "A" + Engine_Field + "0");

  Script_Game game;
  auto engine_moves = [&] {
    auto text = peer.receive(Reply_Time);
    if (!text) return false;
    Move mv = find_move(game.pos, dxp_parse(*text));
    if (mv == Move_None) return false;
    game.play(mv);
    return true;
  };
  auto reply = [&] {
    List list;
    gen_moves(list, game.pos);
    std::string text = move_text(list.move(0));
    game.play(list.move(0));
    return peer.send(text);
  };
  ASSERT_TRUE(engine_moves());
  ASSERT_TRUE(reply());
  ASSERT_TRUE(engine_moves());
  ASSERT_TRUE(reply());
  ASSERT_TRUE(engine_moves());

  // A capture of square 3, which no piece can ever stand on and be taken
  // from, is dropped; a take-back beyond the stored moves is refused.
  ASSERT_TRUE(peer.send("M000032280103"));
  ASSERT_TRUE(peer.send("B999W"));
  EXPECT_EQ(peer.receive(Reply_Time), "K2");

  // Back to move 1 with White to move: two plies replayed, and the engine,
  // White, moves again from there.
  ASSERT_TRUE(peer.send("B001W"));
  EXPECT_EQ(peer.receive(Reply_Time), "K0");
  game.go_to(2);
  ASSERT_TRUE(engine_moves());
  ASSERT_TRUE(reply());
  ASSERT_TRUE(engine_moves());

  // Requests of a later protocol version are refused, bad boards declined;
  // the game in progress goes on.
  ASSERT_TRUE(peer.send("R02" + Peer_Name + "W000005A"));
  EXPECT_EQ(peer.receive(Reply_Time), "A" + Engine_Field + "1");
  ASSERT_TRUE(peer.send("R01" + Peer_Name + "W000005BX" + std::string(50, 'e')));
  EXPECT_EQ(peer.receive(Reply_Time), "A" + Engine_Field + "2");
  ASSERT_TRUE(peer.send("R01" + Peer_Name + "W000005BW" + std::string(49, 'e') + "q"));
  EXPECT_EQ(peer.receive(Reply_Time), "A" + Engine_Field + "2");
  ASSERT_TRUE(reply());
  ASSERT_TRUE(engine_moves());

  // The peer gives up: a win for the engine, answered by a game end.
  ASSERT_TRUE(peer.send("E10"));
  EXPECT_EQ(peer.receive(Reply_Time), "E00");
  // No more games.
  ASSERT_TRUE(peer.send("E01"));
  EXPECT_EQ(engine.wait(Reply_Time), 0);

  const std::string out = engine.out();
  EXPECT_NE(out.find("chat: hello there\n"), std::string::npos) << out;
  EXPECT_NE(out.find("win  games   1  score +1.00\n"), std::string::npos) << out;
  const std::string err = engine.err();
  for (const char* line :
       {"MOVE before any game ignored", "BACKREQ before any game ignored",
        "GAMEEND before any game ignored", "malformed message ignored: \"\"",
        "malformed message ignored: \"X\"", "malformed BACKACC ignored: \"K00\"",
        "malformed MOVE ignored: \"M12\"", "malformed MOVE ignored: \"M0000510000\"",
        "malformed MOVE ignored: \"M0000460000\"", "malformed MOVE ignored: \"M000032280103\"",
        "BACKREQ to ply 1998 beyond the", "GAMEREQ with a bad starting position declined"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
}

TEST_F(DXPMatch, OverflowAndIllegalMovesEndTheProcess) {
  {
    const int port = dxp_test::free_port();
    Engine engine(quick_settings(true, false, port));
    engine.start();
    Peer peer(dxp_test::connect_within(port, 20000));
    ASSERT_TRUE(peer.send_raw("C" + std::string(255, 'x')));  // 256 bytes, no NUL
    EXPECT_EQ(engine.wait(Reply_Time), 1);
    EXPECT_NE(engine.err().find("socket buffer overflow"), std::string::npos) << engine.err();
  }
  {
    const int port = dxp_test::free_port();
    Engine engine(quick_settings(true, false, port));
    engine.start();
    Peer peer(dxp_test::connect_within(port, 20000));
    // The engine plays Black and waits; 32-23 is no move at all.
    ASSERT_TRUE(peer.send("R01" + Peer_Name + "Z000005A"));
    EXPECT_EQ(peer.receive(Reply_Time), "A" + Engine_Field + "0");
    ASSERT_TRUE(peer.send("M0001322300"));
    EXPECT_EQ(engine.wait(Reply_Time), 1);
    EXPECT_NE(engine.out().find("illegal move: 32-23\n"), std::string::npos) << engine.out();
  }
}

// The result word of each line of the match score ("draw  games   1  score
// +0.00"), in order.
std::vector<std::string> results(const std::string& out) {
  std::vector<std::string> words;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t games = line.find("  games ");
    if (games != std::string::npos && line.find("  score ", games) != std::string::npos)
      words.push_back(line.substr(0, games));
  }
  return words;
}

TEST_F(DXPMatch, TwoEnginesPlayGamesWithColoursExchanged) {
  // The follower listens; the initiator connects to the test, which relays
  // every message to the follower and reads them on the way.
  const int follower_port = dxp_test::free_port();
  int relay_port = 0;
  const int listener = dxp_test::listen_loopback(relay_port);
  ASSERT_GE(listener, 0);
  Engine follower(quick_settings(true, false, follower_port));
  Engine initiator(quick_settings(false, true, relay_port));
  follower.start();
  Peer to_follower(dxp_test::connect_within(follower_port, 20000));
  ASSERT_TRUE(to_follower.connected());
  initiator.start();
  Peer to_initiator(dxp_test::accept_within(listener, 20000));
  ::close(listener);
  ASSERT_TRUE(to_initiator.connected());

  // Relays until the initiator asks for a third game, which the test answers
  // for the follower by ending the match.
  std::vector<std::string> requests;
  int game_ends = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p[2] = {{to_initiator.fd(), POLLIN, 0}, {to_follower.fd(), POLLIN, 0}};
    if (::poll(p, 2, 1000) <= 0) continue;
    if (p[0].revents) {
      auto m = to_initiator.receive(Reply_Time);
      ASSERT_TRUE(m) << "initiator went away\n" << initiator.err();
      if (!m->empty() && (*m)[0] == DXP_Game_Request) {
        requests.push_back(*m);
        if (requests.size() == 3) break;
      }
      if (!m->empty() && (*m)[0] == DXP_Game_End) ++game_ends;
      ASSERT_TRUE(to_follower.send(*m));
    }
    if (p[1].revents) {
      auto m = to_follower.receive(Reply_Time);
      ASSERT_TRUE(m) << "follower went away\n" << follower.err();
      if (!m->empty() && (*m)[0] == DXP_Game_End) ++game_ends;
      ASSERT_TRUE(to_initiator.send(*m));
    }
  }
  ASSERT_EQ(requests.size(), 3u) << initiator.out() << follower.out();
  // Each game end is sent by one side and answered by the other.
  EXPECT_EQ(game_ends, 4);
  // The initiator played White first (the follower 'Z'), then Black.
  EXPECT_EQ(requests[0], "R01" + Engine_Field + "Z000005A");
  EXPECT_EQ(requests[1], "R01" + Engine_Field + "W000005A");
  EXPECT_EQ(requests[2], requests[0]);

  // No more games: the follower ends at once, the initiator when the
  // connection closes.
  ASSERT_TRUE(to_follower.send("E01"));
  EXPECT_EQ(follower.wait(Reply_Time), 0) << follower.err();
  to_initiator.close();
  EXPECT_EQ(initiator.wait(Reply_Time), 0) << initiator.err();
  EXPECT_NE(initiator.err().find("connection closed"), std::string::npos);

  // Both count the same two games, each from its own side.
  const auto mine = results(initiator.out());
  const auto theirs = results(follower.out());
  ASSERT_EQ(mine.size(), 2u) << initiator.out();
  ASSERT_EQ(theirs.size(), 2u) << follower.out();
  const std::map<std::string, std::string> mirror = {
      {"win", "loss"}, {"loss", "win"}, {"draw", "draw"}};
  for (int g = 0; g < 2; ++g) EXPECT_EQ(theirs[g], mirror.at(mine[g])) << "game " << g + 1;
  // Five moves each, then the side to move ends the game at the move limit.
  const std::string limit = "game ended (5 moves played";
  EXPECT_NE((initiator.out() + follower.out()).find(limit), std::string::npos);
}

TEST_F(DXPMatch, InitiatorProposesTheFirstGame) {
  {
    const int port = dxp_test::free_port();
    Engine engine(quick_settings(true, true, port) + "dxp-time = 5\ndxp-moves = 75\n");
    engine.start();
    Peer peer(dxp_test::connect_within(port, 20000));
    ASSERT_TRUE(peer.connected());
    EXPECT_EQ(peer.receive(Reply_Time), "R01" + Engine_Field + "Z005075A");
    ASSERT_TRUE(peer.send("E01"));
    EXPECT_EQ(engine.wait(Reply_Time), 0);
  }
  for (const bool bounded : {false, true}) {
    // Game ends from the peer: each is answered, counted from the engine's
    // view, and followed by a request with the colours exchanged. With
    // dxp-games 2 the match ends after the second game instead: a chat
    // repeating the last score line, a game end asking for no more games,
    // exit code 0.
    SCOPED_TRACE(bounded ? "dxp-games 2" : "no game limit");
    const int port = dxp_test::free_port();
    Engine engine(quick_settings(true, true, port) + (bounded ? "dxp-games = 2\n" : ""));
    engine.start();
    Peer peer(dxp_test::connect_within(port, 20000));
    ASSERT_TRUE(peer.connected());
    EXPECT_EQ(peer.receive(Reply_Time), "R01" + Engine_Field + "Z000005A");
    ASSERT_TRUE(peer.send("A" + Peer_Name + "0"));
    auto first = peer.receive(Reply_Time);  // the engine is White and moves
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0], DXP_Move);
    ASSERT_TRUE(peer.send("E30"));  // the peer wins
    EXPECT_EQ(peer.receive(Reply_Time), "E00");
    EXPECT_EQ(peer.receive(Reply_Time), "R01" + Engine_Field + "W000005A");
    ASSERT_TRUE(peer.send("A" + Peer_Name + "0"));
    ASSERT_TRUE(peer.send("E20"));  // a draw; the engine, Black, had not moved
    EXPECT_EQ(peer.receive(Reply_Time), "E00");
    if (bounded) {
      EXPECT_EQ(peer.receive(Reply_Time), "Cmatch over: games 2, score -0.50");
      EXPECT_EQ(peer.receive(Reply_Time), "E01");
    } else {
      EXPECT_EQ(peer.receive(Reply_Time), "R01" + Engine_Field + "Z000005A");
      ASSERT_TRUE(peer.send("E01"));
    }
    EXPECT_EQ(engine.wait(Reply_Time), 0) << engine.err();
    EXPECT_NE(engine.out().find("loss  games   1  score -1.00\ndraw  games   2  score -0.50\n" +
                                std::string(bounded ? "chat: match over: games 2, score -0.50\n" : "")),
              std::string::npos)
        << engine.out();
  }
  {
    const int port = dxp_test::free_port();
    // 1000 minutes do not fit the three digits of a request: the setting is
    // refused before any connection.
    Engine engine(quick_settings(true, true, port) + "dxp-time = 1000\n");
    engine.start();
    EXPECT_EQ(engine.wait(Reply_Time), 1);
    EXPECT_NE(engine.err().find("out of range: variable dxp-time = \"1000\" (0..999)\n"), std::string::npos)
        << engine.err();
  }
}

TEST_F(DXPMatch, APeerLeavingDuringTheSearchEndsItAtOnce) {
  const int port = dxp_test::free_port();
  Engine engine(quick_settings(true, false, port));
  engine.start();
  Peer peer(dxp_test::connect_within(port, 20000));
  ASSERT_TRUE(peer.connected());
  // An hour for 75 moves: the engine, White, thinks for minutes on its first move.
  ASSERT_TRUE(peer.send("R01" + Peer_Name + "W060075A"));
  EXPECT_EQ(peer.receive(Reply_Time), "A" + Engine_Field + "0");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the search
  peer.close();
  EXPECT_EQ(engine.wait(Reply_Time), 0);  // minutes before the engine stopped at its poll points
  EXPECT_NE(engine.err().find("connection closed\n"), std::string::npos) << engine.err();
}

TEST_F(DXPMatch, MoveLimitIsAdjudicatedByTheBitbases) {
  const fs::path bitbases = fs::path(ORVO_SOURCE_DIR) / "data" / "bb";
  if (!fs::exists(bitbases / "3")) GTEST_SKIP() << "no bitbases of 3 pieces in data/bb";
  // The same bitbases in this process, to know the result to expect.
  settings::set("bb-size", "3");
  settings::update();
  ::testing::internal::CaptureStdout();
  bb_init();
  ::testing::internal::GetCapturedStdout();

  const int port = dxp_test::free_port();
  Engine engine(quick_settings(true, false, port) + "bb-size = 3\n");
  fs::create_directories(engine.dir() / "data" / "bb");
  for (const char* pieces : {"2", "3"})
    fs::copy(bitbases / pieces, engine.dir() / "data" / "bb" / pieces, fs::copy_options::recursive);
  engine.start();
  Peer peer(dxp_test::connect_within(port, 20000));
  ASSERT_TRUE(peer.connected());

  // One move each from a White king on 50 and a man on 45 against a Black
  // man on 1; the engine plays White.
  const Board start = fen_read("W:WK50,45:B1");
  const std::string board = dxp_board_write(start);
  ASSERT_TRUE(peer.send("R01" + Peer_Name + "W000001B" + board));
  EXPECT_EQ(peer.receive(Reply_Time), "A" + Engine_Field + "0");
  auto first = peer.receive(Reply_Time);
  ASSERT_TRUE(first);
  Move engine_move = find_move(start, dxp_parse(*first));
  ASSERT_NE(engine_move, Move_None) << *first;
  Pos pos;
  pos.init(start);
  pos.play(engine_move);
  List list;
  gen_moves(list, pos);
  ASSERT_TRUE(peer.send(move_text(list.move(0))));
  pos.play(list.move(0));

  ASSERT_TRUE(bb_pos_ok(pos));
  const BB_Value v = bb_probe(pos);  // White to move: the engine's view
  const int r = v == BB_Win ? 1 : v == BB_Loss ? -1 : 0;
  const std::string text = std::string("1 moves played, bitbase ") + bb_result_name(r);
  EXPECT_EQ(peer.receive(Reply_Time), std::string("E") + char('2' + r) + "0");
  EXPECT_EQ(peer.receive(Reply_Time), "Cgame ended (" + text + ")");
  ASSERT_TRUE(peer.send("E01"));
  EXPECT_EQ(engine.wait(Reply_Time), 0);
  EXPECT_NE(engine.out().find("game ended (" + text + ")\n"), std::string::npos) << engine.out();
  EXPECT_NE(engine.out().find(std::string(bb_result_name(r)) + "  games   1"), std::string::npos);
}

}  // namespace
