// The game on the browser board and the engine that plays in it: the game
// record with its cursor, who plays which side, the time control and clocks,
// and `orvo kiv` run as a child process. Every request of the page is one
// call here; the engine's lines arrive on a reader thread. All state is
// guarded by one mutex, and every change raises the version that the page's
// event stream waits on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../match/process.h"
#include "../match/rules.h"

namespace web {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A request the session refuses; `status` is the HTTP status to answer with.
struct Refused : std::runtime_error {
  Refused(int status, const std::string& text) : std::runtime_error(text), status(status) {}
  int status;
};

class Session {
 public:
  // `engine_command` is a shell command that starts the engine in kiv mode.
  explicit Session(std::string engine_command);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the engine and the reader of its lines; throws std::runtime_error
  // when the engine cannot be started.
  void start();
  // Asks the engine to quit, waits briefly, and kills it if it is still there.
  void stop();

  // One page drives the engine at a time: claim gives it a token, which
  // every other call checks (Refused 409 for anyone else).
  std::string claim();
  void release(const std::string& token);
  void check_owner(const std::string& token) const;

  Json state() const;
  std::uint64_t version() const;
  // Waits until the version differs from `seen`, at most `wait`; returns the
  // version then.
  std::uint64_t wait_change(std::uint64_t seen, std::chrono::milliseconds wait) const;

  // The page's commands. Each throws Refused (400, or 409 when the game or
  // the engine does not allow it) with a short text.
  void move(const std::string& text);
  void new_game(const std::string& fen);  // empty: the standard start
  void go_to(int ply);
  void back();
  void forward();
  void set_players(const std::string& white, const std::string& black);
  void set_time_per_move(double seconds);
  void set_clock(double minutes, double increment);
  void engine_move();  // the engine plays the side to move now
  void stop_search();  // "play now", or the end of an analysis
  void set_analyse(bool on);
  std::string pdn() const;
  void load_pdn(const std::string& text);

 private:
  enum class Search { None, Play, Analyse };
  struct Clocks {
    double white = 0, black = 0;  // seconds left
  };

  void read_engine();
  void on_line(const std::string& line);
  void start_search_if_due();
  void position_changed();
  void send(const std::string& line);
  void touch();

  const match::Game_Board& current() const { return boards_[ply_]; }
  void play_here(std::uint64_t move, double used);
  bool engine_to_move() const;
  // The end of the game at the cursor by the rules or the clock, with its
  // result ("2-0", "1-1", "0-2"); empty (and "*") while it goes on.
  std::string end_reason(std::string* result) const;
  double clock_left(int side) const;

  const std::string command_;
  match::Child_Process engine_;
  std::thread reader_;
  bool stopping_ = false;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t version_ = 1;

  std::string owner_;

  // The record: boards_[i] is the position after i moves, so boards_[0] is
  // the start; ply_ is the cursor and the moves after it are kept for
  // "forward" until another move replaces them.
  std::vector<match::Game_Board> boards_;
  std::vector<std::uint64_t> moves_;
  std::vector<Clocks> clocks_;  // clocks_[i]: both clocks at boards_[i]
  int ply_ = 0;
  Clock::time_point turn_started_ = Clock::now();

  bool engine_plays_[2] = {false, true};
  bool clock_mode_ = false;
  double move_seconds_ = 2.0;
  double clock_minutes_ = 5.0, clock_increment_ = 2.0;
  bool analyse_ = false;
  bool paused_ = false;  // after going back or forward the engine waits for a word to go on
  bool move_now_ = false;  // the engine plays the side to move once, whoever has it

  bool engine_ready_ = false;
  std::string engine_name_;
  std::string engine_error_;
  Search search_ = Search::None;
  std::uint64_t search_generation_ = 0;
  std::uint64_t generation_ = 0;  // raised by every change of the position
  bool stop_sent_ = false;
  Json info_;  // the latest search line of the search running or just ended
};

}  // namespace web
