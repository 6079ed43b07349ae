// orvo-match end to end: matches between scripted engines (this test
// program started as a fake kiv engine, see fake_engine.cpp) and between
// two real orvo engines, read back from the PDN they produce.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "../../tools/match/pdn.h"
#include "base/settings.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/notation.h"
#include "board/pos.h"
#include "board/text.h"
#include "front/engine.h"

namespace fs = std::filesystem;

namespace {

const std::string Bin = ORVO_BINARY_DIR;

struct Match_Run {
    int code = -1;
    std::string out, err;
    std::string last_line() const {
        std::string line, last;
        std::istringstream in(out);
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        return last;
    }
};

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const fs::path &p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Match_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvo-match-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        static bool tables = [] {
            build_tables();
            return true;
        }();
        (void)tables;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs orvo-match (in `cwd` when given) with a hard time limit so that a
    // fault can never hang the suite.
    Match_Run match(const std::vector<std::string> &args, int limit_seconds = 120,
                    const std::string &cwd = "") {
        std::string cmd = (cwd.empty() ? "" : "cd " + quote(cwd) + " && ") + "timeout -k 5 " +
                          std::to_string(limit_seconds) + " " + quote(Bin + "/orvo-match");
        for (const auto &a : args)
            cmd += " " + quote(a);
        cmd +=
            " > " + quote((dir_ / "out").string()) + " 2> " + quote((dir_ / "err").string()) + " < /dev/null";
        Match_Run r;
        const int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out");
        r.err = slurp(dir_ / "err");
        return r;
    }

    static std::string fake(const std::string &name, const std::string &mode, int at = 1) {
        return "name=" + name + ",cmd=ORVO_FAKE_KIV=" + mode + " ORVO_FAKE_AT=" + std::to_string(at) + " " +
               quote(Bin + "/orvo-test-match");
    }

    std::string file(const std::string &name, const std::string &text) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }

    std::vector<match::Pdn_Game> read_pdn(const std::string &path) {
        std::ifstream in(path);
        return match::pdn_read(in);
    }

    fs::path dir_;
};

// Every move of the game is legal in turn from its start position, and the
// result tag agrees with the result of the move text.
void expect_replays(const match::Pdn_Game &g) {
    SCOPED_TRACE("round " + g.tag("Round"));
    EXPECT_EQ(g.tag("GameType"), "20");
    EXPECT_EQ(g.tag("Result"), g.result);
    EXPECT_TRUE(g.result == "2-0" || g.result == "1-1" || g.result == "0-2") << g.result;
    Pos pos;
    pos.init_fen(g.tag("FEN").empty() ? Start_FEN : g.tag("FEN"));
    for (const auto &text : g.moves) {
        Move m = Move_None;
        ASSERT_NO_THROW(m = parse_move_in(text, pos)) << text;
        ASSERT_TRUE(m != Move_None && is_legal(m, pos)) << text;
        pos.play(m);
    }
    if (g.comment.find("cannot move") != std::string::npos) {
        EXPECT_FALSE(pos.can_move(pos.turn));
        EXPECT_EQ(g.result, pos.turn == White ? "0-2" : "2-0");
    }
}

struct Score_Line {
    std::string first, second;
    int wins = -1, losses = -1, draws = -1;
    double ratio = -1;
};

// Reads "Score of NAME1 vs NAME2: W - L - D [ratio] Elo: E +/- I".
bool read_score_line(const std::string &line, Score_Line &s) {
    char a[64], b[64], elo[32], margin[32];
    int used = 0;
    if (std::sscanf(line.c_str(), "Score of %63s vs %63[^:]: %d - %d - %d [%lf] Elo: %31s +/- %31s%n", a, b,
                    &s.wins, &s.losses, &s.draws, &s.ratio, elo, margin, &used) != 8 ||
        used != static_cast<int>(line.size()))
        return false;
    s.first = a;
    s.second = b;
    return true;
}

TEST_F(Match_Test, OpeningsArePlayedTwiceWithColoursExchangedAndRecorded) {
    const std::string after_32_28 = "B:W28,31,33-50:B1-20";
    const std::string openings =
        file("openings", "# two openings\n" + Start_FEN + "\n\n" + after_32_28 + "\n");
    const std::string pdn = (dir_ / "games.pdn").string();
    const Match_Run r =
        match({"--engine", fake("A", "good"), "--engine", fake("B", "good"), "--openings", openings,
               "--movetime", "0.5", "--max-moves", "12", "--concurrency", "2", "--pdn", pdn});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    Score_Line score;
    ASSERT_TRUE(read_score_line(r.last_line(), score)) << r.last_line();
    EXPECT_EQ(score.first, "A");
    EXPECT_EQ(score.second, "B");
    EXPECT_EQ(score.wins + score.losses + score.draws, 4);
    EXPECT_NEAR(score.ratio, (score.wins + 0.5 * score.draws) / 4, 0.0005);
    EXPECT_NE(r.out.find("Games 4: "), std::string::npos) << r.out;

    const auto games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 4u);
    std::map<int, const match::Pdn_Game *> by_round;
    for (const auto &g : games) {
        expect_replays(g);
        by_round[std::stoi(g.tag("Round"))] = &g;
    }
    ASSERT_EQ(by_round.size(), 4u);
    for (int round = 1; round <= 4; round += 2) {
        const auto &first = *by_round[round];
        const auto &second = *by_round[round + 1];
        EXPECT_EQ(first.tag("White"), "A");
        EXPECT_EQ(first.tag("Black"), "B");
        EXPECT_EQ(second.tag("White"), "B");
        EXPECT_EQ(second.tag("Black"), "A");
        // The standard start carries no FEN tag; the other opening does.
        EXPECT_EQ(first.tag("FEN"), round == 1 ? "" : after_32_28);
        EXPECT_EQ(second.tag("FEN"), first.tag("FEN"));
        // With both engines playing the first legal move, each game ends at the move cap.
        EXPECT_EQ(first.moves.size(), 24u);
        EXPECT_NE(first.comment.find("12 moves played"), std::string::npos) << first.comment;
    }
}

// A stopped match goes on from its PDN file: the rounds there count, only the
// others are played and appended; a file of other engines is refused.
TEST_F(Match_Test, ResumedMatchPlaysOnlyTheRoundsItsFileLacks) {
    const std::string pdn = (dir_ / "games.pdn").string();
    auto run = [&](const std::string &first, int games) {
        return match({"--engine", fake(first, "good"), "--engine", fake("B", "good"), "--movetime", "0.5",
                      "--max-moves", "6", "--games", std::to_string(games), "--pdn", pdn, "--resume"});
    };
    const Match_Run fresh = run("A", 2);
    ASSERT_EQ(fresh.code, 0) << fresh.out << fresh.err;
    EXPECT_EQ(fresh.out.find("Resumed"), std::string::npos) << fresh.out;

    const Match_Run resumed = run("A", 5);
    ASSERT_EQ(resumed.code, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find("Resumed 2 games from "), std::string::npos) << resumed.out;
    EXPECT_EQ(resumed.out.find("Game 1 "), std::string::npos) << resumed.out;
    EXPECT_EQ(resumed.out.find("Game 2 "), std::string::npos) << resumed.out;
    Score_Line score;
    ASSERT_TRUE(read_score_line(resumed.last_line(), score)) << resumed.last_line();
    EXPECT_EQ(score.wins + score.losses + score.draws, 5);
    std::multiset<std::string> rounds;
    for (const auto &g : read_pdn(pdn)) rounds.insert(g.tag("Round"));
    EXPECT_EQ(rounds, (std::multiset<std::string>{"1", "2", "3", "4", "5"}));

    // Nothing left to play: the score is the file's, and no engine is needed.
    const Match_Run done = run("A", 5);
    EXPECT_EQ(done.code, 0) << done.out << done.err;
    EXPECT_EQ(done.last_line(), resumed.last_line());

    const Match_Run other = run("C", 6);
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("was played by other engines or colours"), std::string::npos) << other.err;
    const Match_Run fewer = run("A", 3);
    EXPECT_EQ(fewer.code, 1);
    EXPECT_NE(fewer.err.find("round \"4\" is not one of this match"), std::string::npos) << fewer.err;
}

TEST_F(Match_Test, BrokenEngineLosesThatGameAndIsRestartedForTheNext) {
    struct Case {
        const char *mode;
        const char *reason;
    };
    const Case cases[] = {
        {"exit", "A exited"},
        {"hang", "A lost on time"},
        {"illegal", "A played an illegal move: 1-50"},
        {"garbage", "A sent an unreadable move: move hello"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string pdn = (dir_ / (std::string(c.mode) + ".pdn")).string();
        // The fault comes at the engine's second move of each process, so a
        // second loss shows that the engine was started afresh.
        const Match_Run r = match({"--engine", fake("A", c.mode, 2), "--engine", fake("B", "good"), "--games",
                                   "2", "--movetime", "0.3", "--max-moves", "10", "--pdn", pdn});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.last_line().rfind("Score of A vs B: 0 - 2 - 0 [0.000]", 0), 0u) << r.out;
        const auto games = read_pdn(pdn);
        ASSERT_EQ(games.size(), 2u);
        for (const auto &g : games) {
            expect_replays(g);
            EXPECT_NE(g.comment.find(c.reason), std::string::npos) << g.comment;
            EXPECT_EQ(g.result, g.tag("White") == "A" ? "0-2" : "2-0");
        }
    }
}

TEST_F(Match_Test, EngineThatLeftBetweenGamesIsStartedAgain) {
    const std::string pdn = (dir_ / "leave.pdn").string();
    const Match_Run r = match({"--engine", fake("A", "leave", 2), "--engine", fake("B", "good"), "--games",
                               "2", "--movetime", "0.3", "--max-moves", "3", "--pdn", pdn});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 2u);
    for (const auto &g : games) {
        expect_replays(g);
        EXPECT_EQ(g.moves.size(), 6u) << g.comment;
        EXPECT_EQ(g.result, "1-1") << g.comment;
    }
}

// A game that never began is no result: it is reported apart with its
// reason, left out of the score and the PDN, and a match in which no game
// was played, or an engine never started, fails.
TEST_F(Match_Test, GamesThatNeverBeganAreReportedApartAndNotScored) {
    const std::string flag = (dir_ / "started-once").string();
    // Plays the first game, leaves at the second, and cannot be started again.
    const std::string once = "name=B,cmd=test -e " + quote(flag) + " && exit 1; touch " + quote(flag) +
                             "; ORVO_FAKE_KIV=leave ORVO_FAKE_AT=2 exec " + quote(Bin + "/orvo-test-match");
    struct Case {
        const char *what;
        std::string first, second;
        int code, played, not_played;
        const char *reason;
    };
    const Case cases[] = {
        {"no engine starts", "name=A,cmd=./no-such-engine", "name=B,cmd=./no-such-engine", 1, 0, 2,
         "A could not start the game"},
        {"one engine starts once", fake("A", "good"), once, 0, 1, 1, "B could not start the game"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdn = (dir_ / "games.pdn").string();
        const Match_Run r = match({"--engine", c.first, "--engine", c.second, "--games", "2", "--movetime", "0.2",
                                   "--max-moves", "3", "--pdn", pdn});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_EQ(read_pdn(pdn).size(), static_cast<size_t>(c.played));
        Score_Line score;
        ASSERT_TRUE(read_score_line(r.last_line(), score)) << r.out;
        EXPECT_EQ(score.wins + score.losses + score.draws, c.played) << r.out;
        EXPECT_NE(r.out.find("Not played: " + std::to_string(c.not_played) + " game"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("not played {") + c.reason), std::string::npos) << r.out;
        fs::remove(flag);
    }
}

TEST_F(Match_Test, SlowMoveLosesOnTimeUnlessTimeLossesAreOff) {
    const std::string pdn = (dir_ / "slow.pdn").string();
    Match_Run r = match({"--engine", fake("A", "slow", 1), "--engine", fake("B", "good"), "--games", "1",
                         "--movetime", "0.3", "--max-moves", "5", "--pdn", pdn});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_NE(games[0].comment.find("A lost on time"), std::string::npos) << games[0].comment;
    EXPECT_TRUE(games[0].moves.empty());
    EXPECT_EQ(games[0].result, "0-2");

    r = match({"--engine", fake("A", "slow", 1), "--engine", fake("B", "good"), "--games", "1", "--movetime",
               "0.3", "--max-moves", "5", "--no-time-loss", "--pdn", pdn});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 1u);
    expect_replays(games[0]);
    EXPECT_EQ(games[0].moves.size(), 10u);
    EXPECT_EQ(games[0].comment.find("on time"), std::string::npos) << games[0].comment;
}

TEST_F(Match_Test, ClocksKeepIncrementsAndPeriods) {
    // A takes 0.25 s for every move; B answers at once. A's own tc= (when
    // given) overrides the match's --tc for A alone.
    struct Case {
        const char *tc, *tc_a;
        bool flagged;
    };
    const Case cases[] = {
        {"0/0.9+0", "", true},            // 0.9 s for the game: the fourth move runs out
        {"0/0.9+0.3", "", false},         // the increment more than pays for every move
        {"2/0.9+0", "", false},           // 0.9 s for every two moves
        {"0/60", "0/0.9+0", true},        // A's own clock runs out, whatever the match's
        {"0/0.9+0", "0/0.9+0.3", false},  // A's own increment pays, B's clock alone has none
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tc) + " " + c.tc_a);
        const std::string pdn = (dir_ / "clock.pdn").string();
        const std::string a = fake("A", "steady") + (*c.tc_a ? std::string(",tc=") + c.tc_a : "");
        const Match_Run r = match({"--engine", a, "--engine", fake("B", "good"), "--games", "1", "--tc", c.tc,
                                   "--margin", "0.05", "--max-moves", "8", "--pdn", pdn});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const auto games = read_pdn(pdn);
        ASSERT_EQ(games.size(), 1u);
        expect_replays(games[0]);
        if (c.flagged) {
            EXPECT_NE(games[0].comment.find("A lost on time"), std::string::npos) << games[0].comment;
            EXPECT_EQ(games[0].result, "0-2");
            EXPECT_LE(games[0].moves.size(), 6u);
        } else {
            EXPECT_EQ(games[0].moves.size(), 16u) << games[0].comment;
        }
    }
}

// A port that was free a moment ago on the loopback interface.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        ADD_FAILURE() << "no free port";
    close(fd);
    return ntohs(addr.sin_port);
}

std::string fake_dxp(const std::string &name, const std::string &mode, int at = 1, const std::string &log = "") {
    return "name=" + name + ",dxp=127.0.0.1:" + std::to_string(free_port()) + ",cmd=ORVO_FAKE_DXP=" + mode +
           " ORVO_FAKE_PORT={port} ORVO_FAKE_AT=" + std::to_string(at) + " ORVO_FAKE_LOG=" + quote(log) + " " +
           quote(Bin + "/orvo-test-match");
}

TEST_F(Match_Test, DxpEngineGetsEachGameRequestedAndItsMovesRelayed) {
    const std::string openings = file("openings", Start_FEN + "\nB:W28,31,33-50:B1-20\n");
    const std::string pdn = (dir_ / "dxp.pdn").string();
    Match_Run r = match({"--engine", fake("A", "good"), "--engine", fake_dxp("B", "good"), "--openings",
                         openings, "--movetime", "0.5", "--max-moves", "12", "--pdn", pdn});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 4u);
    for (const auto &g : games) {
        expect_replays(g);
        EXPECT_EQ(g.moves.size(), 24u);
        EXPECT_NE(g.comment.find("12 moves played"), std::string::npos) << g.comment;
    }

    // An engine that exits mid-game loses it and is started again for the next one.
    r = match({"--engine", fake("A", "good"), "--engine", fake_dxp("B", "exit", 2), "--games", "2",
               "--movetime", "0.5", "--max-moves", "12", "--pdn", pdn});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.last_line().rfind("Score of A vs B: 2 - 0 - 0 [1.000]", 0), 0u) << r.out;
    games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 2u);
    for (const auto &g : games) {
        expect_replays(g);
        EXPECT_NE(g.comment.find("B exited or closed its connection"), std::string::npos) << g.comment;
    }
}

// The game request announces the real time control, whatever the runner's
// move cap; and a game the rules end on the DXP engine's turn is left for
// that engine to end.
TEST_F(Match_Test, DxpRequestAnnouncesTheTimeControlAndTheEngineEndsWhatEndsOnItsTurn) {
    struct Case {
        std::vector<std::string> args;
        const char *tc_b; // the DXP engine's own time control, if any
        const char *request;
    };
    const Case cases[] = {
        {{"--tc", "40/120"}, "", "request time 2 moves 40"},
        {{"--tc", "0/300", "--dxp-moves", "60"}, "", "request time 5 moves 60"},
        {{"--tc", "0/180+1"}, "", "request time 4 moves 75"},
        {{"--tc", "40/120"}, "0/300", "request time 5 moves 75"},
        {{"--tc", "0/300"}, "40/120", "request time 2 moves 40"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        const std::string log = (dir_ / "fake.log").string();
        const std::string b = fake_dxp("B", "good", 1, log) + (*c.tc_b ? std::string(",tc=") + c.tc_b : "");
        std::vector<std::string> args = {"--engine", fake("A", "good"), "--engine", b,
                                         "--games", "1", "--max-moves", "4", "--no-time-loss"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Match_Run r = match(args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("4 moves played"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(log), std::string(c.request) + "\n");
        fs::remove(log);
    }

    // White captures Black's last piece: over on Black's turn by rule, either side the DXP engine.
    const std::string log = (dir_ / "slow.log").string();
    const std::string openings = file("openings", "W:W28:B23\n");
    const std::string pdn = (dir_ / "end.pdn").string();
    const Match_Run r = match({"--engine", fake("A", "good"), "--engine", fake_dxp("B", "slow", 1, log),
                               "--openings", openings, "--movetime", "0.5", "--pdn", pdn});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.last_line().rfind("Score of A vs B: 1 - 1 - 0", 0), 0u) << r.out;
    EXPECT_EQ(read_pdn(pdn).size(), 2u);
    EXPECT_EQ(slurp(log), "request time 1 moves 75\nrequest time 1 moves 75\n");
}

// A working directory for one orvo engine: its own settings file and a copy
// of the evaluation weights, no book and no bitbases.
std::string orvo_dir(const fs::path &dir, const std::string &extra_settings = "") {
    fs::create_directories(dir / "data");
    fs::copy_file(fs::path(ORVO_SOURCE_DIR) / "data" / "eval", dir / "data" / "eval");
    std::ofstream(dir / "orvo.ini") << "book = false\nbb-size = 0\ntt-size = 16\n" << extra_settings;
    return dir.string();
}

TEST_F(Match_Test, OrvoPlaysItselfOverKiv) {
    if (!fs::exists(Bin + "/orvo")) GTEST_SKIP() << "the orvo program is not built";
    const std::string orvo = quote(Bin + "/orvo") + " kiv";
    const std::string a = orvo_dir(dir_ / "a"), b = orvo_dir(dir_ / "b");
    const std::string pdn = (dir_ / "orvo.pdn").string();
    // A small depth keeps the sanitizer build quick; with time losses off a
    // late move on a loaded machine is no fault.
    const Match_Run r =
        match({"--engine", "name=Orvo1,cmd=" + orvo + ",dir=" + a + ",depth=4", "--engine",
               "name=Orvo2,cmd=" + orvo + ",dir=" + b + ",depth=3", "--games", "2", "--tc", "0/2+0.05",
               "--max-moves", "40", "--no-time-loss", "--concurrency", "2", "--pdn", pdn},
              240);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    Score_Line score;
    ASSERT_TRUE(read_score_line(r.last_line(), score)) << r.out;
    EXPECT_EQ(score.wins + score.losses + score.draws, 2);
    const auto games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 2u);
    for (const auto &g : games) {
        expect_replays(g);
        EXPECT_GT(g.moves.size(), 0u);
        for (const char *fault : {"exited", "illegal", "unreadable", "protocol", "could not start", "hung"})
            EXPECT_EQ(g.comment.find(fault), std::string::npos) << g.comment;
    }
}

// The ratio line counts game pairs: two drawn games are one pair at 2 half
// points, which with 40, 70 lies below both hypotheses' expected scores:
// ln((1 - s(70)) / (1 - s(40))) = -0.0999.
TEST_F(Match_Test, SprtCountsGamePairs) {
    const Match_Run r = match({"--engine", fake("A", "good"), "--engine", fake("B", "good"), "--games", "3",
                               "--movetime", "0.3", "--max-moves", "3", "--sprt", "40,70,0.05,0.05"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("SPRT (40, 70): LLR 0.000 (-2.944, 2.944), 0 pairs 0 0 0 0 0\n"), std::string::npos)
        << r.out;
    // The third game has no partner yet and changes nothing.
    EXPECT_NE(
        r.out.find("SPRT (40, 70): LLR -0.100 (-2.944, 2.944), 1 pair 0 0 1 0 0\nScore of A vs B: 0 - 0 - 3"),
        std::string::npos)
        << r.out;
}

// A stopped test's games in flight end after the ratio crossed a bound and
// may move it back: resumed from its file, in the order the games ended,
// the test stays decided at the crossing and plays no more. With 0, 400
// (s1 = 0.909091) five pairs won twice give 5 ln(2 s1) = 2.989 and accept
// H1 at game 10; the four pairs lost twice after it bring the ratio to
// 5 ln(2 s1) + 4 ln(2 (1 - s1)) = -3.830.
TEST_F(Match_Test, ResumedSprtKeepsItsFirstCrossing) {
    const std::string pdn = (dir_ / "games.pdn").string();
    {
        std::ofstream out(pdn);
        for (int round = 1; round <= 18; ++round) {
            const bool a_white = round % 2 == 1, a_wins = round <= 10;
            match::Pdn_Game g;
            g.result = a_wins == a_white ? "2-0" : "0-2";
            g.tags = {{"Round", std::to_string(round)},
                      {"White", a_white ? "A" : "B"},
                      {"Black", a_white ? "B" : "A"},
                      {"Result", g.result}};
            match::pdn_write(out, g);
        }
    }
    for (const bool score_only : {true, false}) {
        std::vector<std::string> args = {"--engine",       fake("A", "good"),
                                         "--engine",       fake("B", "good"),
                                         "--games",        "20",
                                         "--movetime",     "0.3",
                                         "--max-moves",    "3",
                                         "--pdn",          pdn,
                                         "--resume",       "--sprt",
                                         "0,400,0.05,0.05"};
        if (score_only) args.push_back("--score-only");
        const Match_Run r = match(args);
        SCOPED_TRACE(score_only ? "score only" : "resumed");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("SPRT (0, 400): LLR -3.830 (-2.944, 2.944), 9 pairs 4 0 0 0 5\n"
                             "SPRT: H1 accepted at game 10 (LLR 2.989), stopping\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Game 19"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Score of A vs B: 10 - 8 - 0"), std::string::npos) << r.out;
    }
    EXPECT_EQ(read_pdn(pdn).size(), 18u);
}

// The strength test script between two built trees: the trained weights
// against material-only pass with wide bounds and the reverse fails, each
// within a few games; run again, a test resumes from its games, and its
// directory refuses another pair.
TEST_F(Match_Test, StrengthTestScriptGivesTheVerdictAndResumes) {
    if (!fs::exists(Bin + "/orvo")) GTEST_SKIP() << "the orvo program is not built";
    auto tree = [&](const std::string &name, bool material) {
        const fs::path dir = orvo_dir(dir_ / name);
        fs::create_directories(dir / "build" / "release");
        fs::create_symlink(Bin + "/orvo", dir / "build" / "release" / "orvo");
        if (material) {
            fs::remove(dir / "data" / "eval");
            const std::string cmd = "cd " + quote(ORVO_SOURCE_DIR) + " && " + quote(Bin + "/orvo-weights") +
                                    " data/material.txt " + quote((dir / "data" / "eval").string()) + " > /dev/null";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
        return dir.string();
    };
    const std::string trained = tree("trained", false), material = tree("material", true);
    auto sprt = [&](const std::string &work, const std::string &candidate, const std::string &base) {
        const std::string cmd = "SPRT=0,400,0.05,0.05 TC=2+0.02 GAMES=40 CONCURRENCY=2 TT_SIZE=16 MATCH=" +
                                quote(Bin + "/orvo-match") + " timeout -k 5 240 " +
                                quote(std::string(ORVO_SOURCE_DIR) + "/tools/match/sprt.sh") + " " +
                                quote((dir_ / work).string()) + " " + quote(candidate) + " " + quote(base) +
                                " > " + quote((dir_ / "out").string()) + " 2>&1 < /dev/null";
        Match_Run r;
        const int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out");
        return r;
    };
    const Match_Run pass = sprt("up", trained, material);
    EXPECT_EQ(pass.code, 0) << pass.out;
    EXPECT_EQ(pass.last_line(), "verdict: pass (H1, the candidate is stronger)") << pass.out;
    const Match_Run fail = sprt("down", material, trained);
    EXPECT_EQ(fail.code, 1) << fail.out;
    EXPECT_EQ(fail.last_line(), "verdict: fail (H0, the candidate is not stronger)") << fail.out;

    const auto played = read_pdn((dir_ / "up" / "games.pdn").string());
    const Match_Run again = sprt("up", trained, material);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(again.last_line(), pass.last_line());
    EXPECT_NE(slurp(dir_ / "up" / "match.log").find("Resumed " + std::to_string(played.size()) + " games"),
              std::string::npos);
    EXPECT_EQ(read_pdn((dir_ / "up" / "games.pdn").string()).size(), played.size());

    const Match_Run other = sprt("up", material, trained);
    EXPECT_EQ(other.code, 2) << other.out;
    EXPECT_NE(other.out.find("holds another test"), std::string::npos) << other.out;
}

TEST_F(Match_Test, OpeningsToolWritesDistinctPlayablePositions) {
    const std::string work = orvo_dir(dir_ / "openings");
    const std::string out = (dir_ / "made").string();
    const std::string cmd = "cd " + quote(work) + " && timeout -k 5 120 " + quote(Bin + "/orvo-openings") +
                            " --plies 2 --depth 2 --margin 1800 --out " + quote(out) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // With the widest margin every distinct position after one move each is kept.
    const std::string made = slurp(out);
    std::set<std::string> lines;
    std::istringstream in(made);
    for (std::string line; std::getline(in, line);) {
        Pos pos;
        ASSERT_NO_THROW(pos.init_fen(line)) << line;
        EXPECT_EQ(pos.turn, White);
        EXPECT_TRUE(lines.insert(line).second) << "twice: " << line;
    }
    EXPECT_EQ(lines.size(), 81u);

    // The shipped openings are distinct positions of games still going on.
    std::ifstream shipped(fs::path(ORVO_SOURCE_DIR) / "data" / "openings");
    std::set<std::string> seen;
    for (std::string line; std::getline(shipped, line);) {
        Pos pos;
        ASSERT_NO_THROW(pos.init_fen(line)) << line;
        EXPECT_FALSE(pos.is_over()) << line;
        EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
    }
    EXPECT_GT(seen.size(), 100u);
}

// The shipped openings are remade byte for byte by the command the README
// gives: the material-only weights, depth 8, a quarter of a man.
TEST_F(Match_Test, ShippedOpeningsAreRemadeFromTheMaterialWeights) {
    const std::string weights = (dir_ / "material").string(), out = (dir_ / "openings").string();
    const std::string cmd = "cd " + quote(ORVO_SOURCE_DIR) + " && " + quote(Bin + "/orvo-weights") +
                            " data/material.txt " + quote(weights) + " && timeout -k 5 300 " +
                            quote(Bin + "/orvo-openings") + " --eval " + quote(weights) +
                            " --depth 8 --margin 25 --out " + quote(out) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(slurp(out) == slurp(fs::path(ORVO_SOURCE_DIR) / "data" / "openings"));
}

TEST_F(Match_Test, MoveCapIsAdjudicatedByTheBitbasesWhereTheyApply) {
    // Bitbases of up to three pieces, made for the test in its own data/bb/.
    const fs::path work = dir_ / "bb";
    const std::string make = "timeout -k 5 120 " + quote(Bin + "/orvo-bbgen") +
                             " --pieces 3 --threads 2 --out " + quote((work / "data" / "bb").string() + "/") +
                             " > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string three = "W:WK1,K2:B45", four = "W:WK1,K2:B44,45";
    const std::string openings = file("openings", three + "\n" + four + "\n");
    const std::string pdn = (dir_ / "bb.pdn").string();
    const Match_Run r =
        match({"--engine", fake("A", "good"), "--engine", fake("B", "good"), "--openings", openings,
               "--movetime", "0.5", "--max-moves", "2", "--bitbases", "3", "--pdn", pdn},
              120, work.string());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto games = read_pdn(pdn);
    ASSERT_EQ(games.size(), 4u);

    // The runner's verdict must be the probe's verdict on the final position.
    const fs::path here = fs::current_path();
    fs::current_path(work);
    settings::set("bb-size", "3");
    settings::update();
    bb_init();
    fs::current_path(here);
    for (const auto &g : games) {
        expect_replays(g);
        ASSERT_EQ(g.moves.size(), 4u) << g.comment;
        Pos pos;
        pos.init_fen(g.tag("FEN"));
        for (const auto &text : g.moves)
            pos.play(parse_move_in(text, pos));
        if (g.tag("FEN") == four) {
            EXPECT_NE(g.comment.find("adjudicated a draw"), std::string::npos) << g.comment;
            EXPECT_EQ(g.result, "1-1");
            continue;
        }
        EXPECT_NE(g.comment.find("adjudicated by bitbase"), std::string::npos) << g.comment;
        ASSERT_TRUE(bb_pos_ok(pos));
        const BB_Value v = bb_probe(pos);
        const int white = v == BB_Draw ? 0 : (v == BB_Win) == (pos.turn == White) ? 1 : -1;
        EXPECT_EQ(g.result, white > 0 ? "2-0" : white < 0 ? "0-2" : "1-1") << g.comment;
    }
    settings::set("bb-size", "0");
    settings::update();

    // Without a data/bb/ directory the option is refused.
    const Match_Run none = match(
        {"--engine", fake("A", "good"), "--engine", fake("B", "good"), "--bitbases", "3"}, 30, dir_.string());
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no bitbase directory"), std::string::npos) << none.err;
}

TEST_F(Match_Test, BadCommandLinesAreRefused) {
    const std::string a = fake("A", "good"), b = fake("B", "good");
    const std::string bad_fen = file("bad", Start_FEN + "\nW:W31-50:B1-2x\n");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // Each message names the option at fault.
    const Case cases[] = {
        {{"--engine", a}, "--engine: give exactly two"},
        {{"--engine", a, "--engine", a}, "--engine: the two engines need different names"},
        {{"--engine", "cmd=x", "--engine", b}, "--engine: engine without a name"},
        {{"--engine", a, "--engine", b, "--tc", "40/abc+1"}, "--tc: bad number"},
        {{"--engine", a, "--engine", b, "--tc", "60", "--movetime", "1"}, "--tc excludes --movetime"},
        {{"--engine", a, "--engine", b, "--sprt", "5,0,0.05,0.05"}, "--sprt: needs ELO0 < ELO1"},
        {{"--engine", a, "--engine", b, "--sprt", "0,5000,0.05,0.05"}, "--sprt: needs ELO0 and ELO1 within"},
        {{"--engine", a, "--engine", b, "--score-only"}, "--score-only requires --resume"},
        {{"--engine", a, "--engine", b, "--games", "-2"}, "--games"},
        {{"--engine", a, "--engine", b, "--openings", (dir_ / "missing").string()}, "cannot open"},
        {{"--engine", a, "--engine", b, "--openings", bad_fen}, ":2: bad FEN"},
        {{"--engine", a, "--engine", b, "--frobnicate"}, "--frobnicate"},
        {{"--engine", a, "--engine", b, "--resume"}, "--resume requires --pdn"},
    };
    for (const auto &c : cases) {
        const Match_Run r = match(c.args, 30);
        EXPECT_NE(r.code, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
