// orvo-web over HTTP, as its page uses it: each test starts the server (and
// so a real `orvo kiv` child) from the repository root on a free port.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

const std::string Bin = ORVO_BINARY_DIR;
const std::string Source = ORVO_SOURCE_DIR;
constexpr auto Wait_Limit = 60s;  // bound of every wait for the server or the engine

class Web : public ::testing::Test {
 protected:
  void SetUp() override {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      if (chdir(Source.c_str()) != 0) _exit(127);
      const std::string program = Bin + "/orvo-web";
      execl(program.c_str(), program.c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The address line comes once the engine runs and the port is bound.
    FILE* lines = fdopen(out[0], "r");
    char buffer[512];
    while (fgets(buffer, sizeof buffer, lines)) {
      const std::string line = buffer;
      const size_t at = line.find("http://127.0.0.1:");
      if (at != std::string::npos) {
        port_ = std::stoi(line.substr(at + 17));
        break;
      }
    }
    output_ = lines;
    ASSERT_GT(port_, 0) << "orvo-web printed no address";
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(30, 0);
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (output_) fclose(output_);
  }

  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    return client_->Get(path.c_str(), headers);
  }
  httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) {
    if (!token_.empty()) headers.emplace("X-Orvo-Token", token_);
    return client_->Post(path.c_str(), headers, body, "application/json");
  }
  Json command(const std::string& path, const Json& body = Json::object()) {
    auto r = post(path, body.dump());
    EXPECT_TRUE(r && r->status == 200) << path << ": " << (r ? r->body : "no answer");
    return r && r->status == 200 ? Json::parse(r->body) : Json();
  }
  void claim() {
    auto r = post("/api/claim", "");
    ASSERT_TRUE(r && r->status == 200);
    token_ = Json::parse(r->body).at("token");
  }
  Json state() { return Json::parse(get("/api/state")->body); }
  // Polls the state until `done` holds; fails the test at the time limit.
  Json wait_for(const std::function<bool(const Json&)>& done) {
    const auto until = std::chrono::steady_clock::now() + Wait_Limit;
    Json s = state();
    while (!done(s) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(50ms);
      s = state();
    }
    EXPECT_TRUE(done(s)) << s.dump();
    return s;
  }
  Json wait_engine_idle_at(int ply) {
    return wait_for([ply](const Json& s) { return s["ply"] == ply && s["engine"]["state"] == "idle"; });
  }

  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  int port_ = 0;
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(Web, ServesOnlyItsOwnFiles) {
  auto page = get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<svg id=\"board\""), std::string::npos);
  EXPECT_EQ(get("/board.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(get("/style.css")->status, 200);
  // Nothing outside the page's folder, however the way out is spelt.
  for (const char* path : {"/../CMakeLists.txt", "/%2e%2e/README.md", "/..%2fREADME.md", "/page/../../orvo.ini"})
    EXPECT_EQ(get(path)->status, 400) << path;
  EXPECT_EQ(get("/missing.js")->status, 404);
  EXPECT_EQ(get("/session.cpp")->status, 404);
}

TEST_F(Web, RefusesForeignHostAndOrigin) {
  const std::string self = "127.0.0.1:" + std::to_string(port_);
  EXPECT_EQ(get("/", {{"Host", "evil.example"}})->status, 403);
  EXPECT_EQ(get("/api/state", {{"Host", "evil.example:" + std::to_string(port_)}})->status, 403);
  EXPECT_EQ(post("/api/claim", "", {{"Origin", "http://evil.example"}})->status, 403);
  EXPECT_EQ(post("/api/claim", "", {{"Origin", "null"}})->status, 403);
  // The page's own origin, and localhost as the host, are served.
  EXPECT_EQ(get("/", {{"Host", "localhost:" + std::to_string(port_)}})->status, 200);
  auto own = post("/api/claim", "", {{"Origin", "http://" + self}});
  EXPECT_EQ(own->status, 200);
}

TEST_F(Web, OnePageOwnsTheEngine) {
  EXPECT_EQ(post("/api/move", R"({"move":"32-28"})")->status, 409);  // nobody has claimed it
  claim();
  const std::string first = token_;
  auto second = client_->Post("/api/claim", "", "application/json");
  EXPECT_EQ(second->status, 409);
  EXPECT_NE(second->body.find("another page"), std::string::npos);
  token_ = "not-the-token";
  EXPECT_EQ(post("/api/move", R"({"move":"32-28"})")->status, 409);
  EXPECT_EQ(get("/api/events?token=not-the-token")->status, 409);
  token_ = first;
  command("/api/players", {{"white", "person"}, {"black", "person"}});
  // A page that closes gives the engine back.
  EXPECT_EQ(post("/api/release", first)->status, 204);
  token_.clear();
  claim();
  EXPECT_NE(token_, first);
}

TEST_F(Web, PlaysAgainstTheEngineAndGoesBackAndForth) {
  claim();
  command("/api/time", {{"mode", "move"}, {"seconds", 0.2}});
  Json s = command("/api/move", {{"move", "32-28"}});
  EXPECT_EQ(s["moves"], Json::array({"32-28"}));
  s = wait_engine_idle_at(2);
  EXPECT_EQ(s["turn"], "white");
  ASSERT_TRUE(s["info"].is_object()) << s.dump();
  EXPECT_GE(s["info"]["depth"].get<int>(), 0);
  // The engine's move is one of Black's legal answers and the legal list is White's.
  EXPECT_EQ(s["moves"][1].get<std::string>().substr(0, 2).find_first_not_of("0123456789"), std::string::npos);
  for (const Json& m : s["legal"]) EXPECT_EQ(s["squares"][m["from"].get<int>() - 1], "w");

  // Take-back against the engine returns to the person's move; forward and
  // goto walk the stored line, and the engine waits meanwhile.
  s = command("/api/back");
  EXPECT_EQ(s["ply"], 0);
  EXPECT_EQ(s["fen"], "W:W31-50:B1-20");
  EXPECT_EQ(s["moves"].size(), 2u);
  s = command("/api/forward");
  EXPECT_EQ(s["ply"], 1);
  EXPECT_TRUE(s["paused"]);
  EXPECT_EQ(s["engine"]["state"], "idle");
  s = command("/api/goto", {{"ply", 2}});
  EXPECT_EQ(s["ply"], 2);
  EXPECT_EQ(post("/api/goto", R"({"ply":3})")->status, 400);
  // The engine plays the side to move on request, whoever has it.
  command("/api/players", {{"white", "person"}, {"black", "person"}});
  command("/api/go");
  s = wait_engine_idle_at(3);
  EXPECT_EQ(s["turn"], "black");
}

TEST_F(Web, RefusesBadInputAndKeepsGoing) {
  claim();
  command("/api/players", {{"white", "person"}, {"black", "person"}});
  struct Case {
    const char* path;
    const char* body;
  };
  const Case cases[] = {
      {"/api/move", "{not json"},
      {"/api/move", R"(["32-28"])"},
      {"/api/move", R"({"mov":"32-28"})"},
      {"/api/move", R"({"move":32})"},
      {"/api/move", R"({"move":"32-28\nquit"})"},
      {"/api/move", R"({"move":"32-29"})"},
      {"/api/move", R"({"move":"51-46"})"},
      {"/api/new", R"({"fen":"W:W31-50:B1-2x"})"},
      {"/api/new", R"({"fen":"W:W31-50:B1-20\npos"})"},
      {"/api/new", R"({"fen":"W:W3,31:B20"})"},   // a White man on its crowning row
      {"/api/new", R"({"fen":"W:W31,32:B32"})"},  // one square in both lists
      {"/api/players", R"({"white":"robot","black":"engine"})"},
      {"/api/time", R"({"mode":"move","seconds":0})"},
      {"/api/time", R"({"mode":"clock","minutes":-1,"increment":0})"},
      {"/api/time", R"({"mode":"hourglass"})"},
  };
  for (const Case& c : cases) {
    auto r = post(c.path, c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << c.path << " " << c.body;
    EXPECT_FALSE(r->body.empty());
    EXPECT_LT(r->body.size(), 300u) << r->body;
  }
  EXPECT_NE(post("/api/move", R"({"move":"32-29"})")->body.find("not a legal move"), std::string::npos);
  // Nothing reached the game or the engine: it is still the start, and the
  // engine still plays.
  Json s = state();
  EXPECT_EQ(s["fen"], "W:W31-50:B1-20");
  EXPECT_EQ(s["time"]["mode"], "move");
  command("/api/move", {{"move", "32-28"}});
  command("/api/time", {{"mode", "move"}, {"seconds", 0.2}});
  command("/api/go");
  wait_engine_idle_at(2);
}

TEST_F(Web, SetsPositionsAndStatesTheirEnd) {
  claim();
  command("/api/players", {{"white", "person"}, {"black", "person"}});
  // Any FEN spelling gives the position's own FEN and its legal moves.
  Json s = command("/api/new", {{"fen", "B:W31-50:B1-20"}});
  EXPECT_EQ(s["turn"], "black");
  EXPECT_EQ(s["legal"].size(), 9u);
  s = command("/api/new", {{"fen", "W:WK46,28:B22,23"}});
  EXPECT_EQ(s["fen"], "W:W28,K46:B22,23");
  EXPECT_EQ(s["squares"][45], "W");
  ASSERT_EQ(s["legal"].size(), 2u);  // the compulsory captures only
  for (const Json& m : s["legal"]) EXPECT_EQ(m["captured"].size(), 1u);

  // The end of the game, plainly: no move left, or the 25-move rule; the
  // bitbase verdict is stated while play goes on.
  s = command("/api/new", {{"fen", "W:W46:B41,37"}});
  EXPECT_TRUE(s["over"]);
  EXPECT_EQ(s["result"], "0-2");
  EXPECT_EQ(s["reason"], "White cannot move: Black wins");
  EXPECT_EQ(post("/api/move", R"({"move":"46-41"})")->status, 409);
  s = command("/api/new", {{"fen", "W:WK46:BK1"}});
  EXPECT_FALSE(s["over"]);
  EXPECT_EQ(s["bitbase"], "a draw");
  for (int i = 0; i < 25 && !s["over"]; ++i)
    for (const char* m : {"46-41", "1-6", "41-46", "6-1"}) s = command("/api/move", {{"move", m}});
  EXPECT_TRUE(s["over"]);
  EXPECT_EQ(s["result"], "1-1");
  EXPECT_NE(s["reason"].get<std::string>().find("repetition"), std::string::npos) << s["reason"];

  s = command("/api/new");
  EXPECT_EQ(s["fen"], "W:W31-50:B1-20");
  EXPECT_EQ(s["moves"].size(), 0u);
}

TEST_F(Web, WritesAndReadsPdn) {
  claim();
  command("/api/players", {{"white", "person"}, {"black", "person"}});
  command("/api/new", {{"fen", "B:W28,34,40:B17,19,22"}});
  for (const char* m : {"22x33", "34-30", "17-21", "30-25"}) command("/api/move", {{"move", m}});
  const std::string fen = state()["fen"];
  const std::string pdn = get("/api/pdn")->body;
  EXPECT_NE(pdn.find("[GameType \"20\"]"), std::string::npos) << pdn;
  EXPECT_NE(pdn.find("[FEN \"B:W28,34,40:B17,19,22\"]"), std::string::npos) << pdn;
  EXPECT_NE(pdn.find("1... 22x33 2. 34-30 17-21 3. 30-25 *"), std::string::npos) << pdn;

  command("/api/new");
  auto loaded = post("/api/pdn", pdn);
  ASSERT_EQ(loaded->status, 200) << loaded->body;
  Json s = Json::parse(loaded->body);
  EXPECT_EQ(s["ply"], 0);
  EXPECT_EQ(s["moves"].size(), 4u);
  EXPECT_EQ(s["players"]["white"], "person");
  for (int i = 0; i < 4; ++i) s = command("/api/forward");
  EXPECT_EQ(s["fen"], fen);

  struct Case {
    const char* text;
    const char* says;
  };
  const Case bad[] = {
      {"[GameType \"20\"]\n1. 32-28 18-23 2. 28-33 *", "move 2 (28-33)"},
      {"[GameType \"21\"]\n1. 32-28 *", "GameType 21"},
      {"[FEN \"W:Wx\"]\n*", "bad FEN"},
      {"1. 32-28 {never closed *", "unclosed comment"},
      {"", "no game"},
  };
  for (const Case& c : bad) {
    auto r = post("/api/pdn", c.text);
    EXPECT_EQ(r->status, 400) << c.text;
    EXPECT_NE(r->body.find(c.says), std::string::npos) << r->body;
  }
  EXPECT_EQ(state()["fen"], fen);  // a refused game leaves the loaded one
}

TEST_F(Web, StopsTheEngineWhenItStops) {
  // The engine is orvo-web's only child process.
  std::string children;
  const auto until = std::chrono::steady_clock::now() + Wait_Limit;
  while (children.empty() && std::chrono::steady_clock::now() < until) {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    std::getline(in, children);
  }
  ASSERT_FALSE(children.empty());
  const pid_t engine = std::stoi(children);
  kill(pid_, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(engine))) << "the engine outlived orvo-web";
}

}  // namespace
