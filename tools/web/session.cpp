/*
 * Keeps one game of draughts and drives an engine process over a text protocol for the page. Page
 * commands come in on the caller's thread and engine lines on a reader thread; both work on the
 * same fields under mutex_. The game is a row of boards with the moves between them and a cursor
 * ply_, so stepping back keeps the later moves. A change of position raises generation_, stops a
 * search that no longer fits and starts one that does; an engine move is played only if its search
 * belongs to the current generation. Changes the page should see raise version_, which wakes
 * wait_change so that state() can be sent again.
 */
#include "session.h"

#include <cmath>
#include <ctime>
#include <random>
#include <sstream>

#include "../match/pdn.h"
#include "board/gen.h"
#include "board/text.h"

namespace web {

namespace {

const char* side_name(int side) { return side == White ? "white" : "black"; }

// Takes a finished verdict only: the rules' code 2, for a game still going, would read as a White
// win, so callers test for it first.
std::string result_text(int verdict) { return verdict > 0 ? "2-0" : verdict < 0 ? "0-2" : "1-1"; }

std::string outcome_text(int verdict) {
  return verdict > 0 ? "White wins" : verdict < 0 ? "Black wins" : "a draw";
}

// Never below 1, so a tiny or used-up time still gives the engine a positive limit: 0.05 s becomes
// 50, and 0 s becomes 1.
long long millis(double seconds) { return std::max(1LL, std::llround(seconds * 1000.0)); }

// A set-up position the engine can take: no square in both lists and no man
// on its own crowning row (such a man would have crowned already).
bool is_sound(const Board& b) {
  if (b.pieces[White] & b.pieces[Black]) return false;
  Bit white_crowning = 0, black_crowning = 0;
  // Indexes 0 to 4 are the first row, where White crowns, and 45 to 49 the last row, where Black
  // crowns.
  for (int sq = 0; sq < 5; ++sq) {
    white_crowning |= bit(square_to_bit[sq]);
    black_crowning |= bit(square_to_bit[45 + sq]);
  }
  // Kings are masked out first, since they may stand on any row.
  return !(b.pieces[White] & ~b.kings & white_crowning) && !(b.pieces[Black] & ~b.kings & black_crowning);
}

// An unreadable FEN and an unsound position end in the same refusal; the echoed text is cut to 80
// characters.
Board read_fen(const std::string& fen) {
  try {
    const Board b = fen_read(fen);
    if (is_sound(b)) return b;
  } catch (const Bad_Input&) {
  }
  throw Refused(400, "bad FEN: " + fen.substr(0, 80));
}

}  // namespace

Session::Session(std::string engine_command) : command_(std::move(engine_command)) {
  // From here on boards_ and clocks_ have one entry more than moves_: moves_[i] leads from
  // boards_[i] to boards_[i + 1], and clocks_[i] holds the times at boards_[i].
  boards_.emplace_back();
  clocks_.push_back({clock_minutes_ * 60, clock_minutes_ * 60});
}

// The reader thread must be joined before its std::thread member is destroyed, or the program
// would terminate.
Session::~Session() { stop(); }

// Throws if the process cannot be started; no reader thread exists then, so a later stop() does
// nothing.
void Session::start() {
  std::string error;
  if (!engine_.start(command_, "", true, error)) throw std::runtime_error("cannot start the engine: " + error);
  std::lock_guard lock(mutex_);
  send("kiv");
  send("init");
  reader_ = std::thread([this] { read_engine(); });
}

void Session::stop() {
  // Covers both a session that never started and one already stopped, so stop() may be called
  // again.
  if (!reader_.joinable()) return;
  {
    // The lock ends with this block, before the join: the reader needs mutex_ to see stopping_,
    // and joining while holding it would never return.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    send("quit");
    touch();
  }
  reader_.join();
  engine_.finish(std::chrono::milliseconds(2000));
}

void Session::read_engine() {
  for (;;) {
    std::string line;
    // Waits without the lock, so commands are not held up by a silent engine. The 200 ms limit
    // makes the loop come round to look at stopping_ even when no line arrives.
    const auto read = engine_.read_line(line, Clock::now() + std::chrono::milliseconds(200));
    std::lock_guard lock(mutex_);
    if (read == match::Child_Process::Read::Line) on_line(line);
    if (read == match::Child_Process::Read::Closed) {
      // With engine_ready_ off, no search can start any more. The error is set only if the end was
      // not asked for by stop().
      engine_ready_ = false;
      search_ = Search::None;
      if (!stopping_) engine_error_ = "the engine has stopped; restart orvo-web";
      touch();
      return;
    }
    if (stopping_) return;
  }
}

void Session::send(const std::string& line) { engine_.write_line(line); }

// The caller holds mutex_, as for send().
void Session::touch() {
  ++version_;
  changed_.notify_all();
}

// ---- the engine's lines ----

void Session::on_line(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  words >> word;
  // Worked out before search_ is cleared below; false for the answer of a search whose position
  // has since been left.
  const bool current_search = search_ != Search::None && search_generation_ == generation_;
  if (word == "name") {
    std::getline(words >> std::ws, engine_name_);
  } else if (word == "ready") {
    engine_ready_ = true;
    // A search that became due before the engine was ready was held back, and starts here.
    start_search_if_due();
  } else if (word == "info") {
    if (!current_search) return;
    Json info;
    double average, speed;
    long long nodes;
    int depth, score;
    double seconds;
    // The six numbers must all be there, or the line is dropped; the average is read only to get
    // to the fields after it.
    if (!(words >> depth >> average >> score >> nodes >> seconds >> speed)) return;
    std::string pv;
    std::getline(words >> std::ws, pv);
    info["depth"] = depth;
    info["score"] = current().turn() == White ? score : -score;  // from White's side
    info["nodes"] = nodes;
    info["seconds"] = seconds;
    // The speed comes in millions per second: 1.25 is shown as 1250000.
    info["nps"] = std::llround(speed * 1e6);
    info["pv"] = pv;
    info_ = info;
  } else if (word == "move" || word == "error") {
    // With no search running, an error is still shown to the page, but a move is not played.
    if (search_ == Search::None) {
      if (word == "error") engine_error_ = line;
      return touch();
    }
    // The kind is kept because search_ must be None before a new search can start, either through
    // play_here or at the end of this branch.
    const Search ended = search_;
    search_ = Search::None;
    stop_sent_ = false;
    // A failed search is not started again by itself: the engine waits for a word.
    if (current_search && word == "error") {
      engine_error_ = "the engine answered: " + line;
      paused_ = true;
      analyse_ = false;
    }
    // An analysis that ended by itself is switched off, otherwise start_search_if_due below would
    // start it again at once.
    if (current_search && word == "move" && ended == Search::Analyse) analyse_ = false;
    if (current_search && word == "move" && ended == Search::Play) {
      std::string text;
      words >> text;
      std::uint64_t move;
      // The move is checked against our own board before it is played; play_here then starts the
      // next search if the other side is the engine's too.
      if (current().parse(text, move) == match::Game_Board::Parse::Ok) {
        play_here(move, std::chrono::duration<double>(Clock::now() - turn_started_).count());
        return touch();
      }
      engine_error_ = "the engine played a move that is not legal here: " + text;
      paused_ = true;
    }
    // A stale answer also gets here: the engine is free again, so the search that position_changed
    // could not start yet can start now.
    start_search_if_due();
  } else {
    return;  // identification lines, "pong", echoed input
  }
  touch();
}

// False while paused or analysing, which also lets the person move for the engine's side at such
// times.
bool Session::engine_to_move() const { return engine_plays_[current().turn()] && !paused_ && !analyse_; }

void Session::start_search_if_due() {
  // One search at a time: while an old one is still being stopped this returns, and on_line calls
  // again when its answer arrives.
  if (!engine_ready_ || search_ != Search::None || stopping_) return;
  std::string result;
  if (!end_reason(&result).empty()) return;
  Search kind = Search::None;
  // Analysis goes before play; move_now_ asks for a single engine move even on a side the person
  // plays.
  if (analyse_)
    kind = Search::Analyse;
  else if (move_now_ || engine_to_move())
    kind = Search::Play;
  if (kind == Search::None) return;

  // The engine gets the start and every move since, so that it sees the
  // repetitions of the game; the limits follow the position, which resets them.
  send("pos " + boards_[0].kiv_string());
  // Only the moves up to the cursor are sent, not the stored ones beyond it.
  for (int i = 0; i < ply_; ++i) send("move " + match::Game_Board::full_text(moves_[i]));
  if (kind == Search::Play) {
    const int side = current().turn();
    // With 299.5 s left and 2 s per move this sends "level 0 299500 2000". The clock runs on after
    // end_reason looked at it, hence the floor at zero.
    if (clock_mode_)
      send("level 0 " + std::to_string(millis(std::max(0.0, clock_left(side)))) + " " +
           std::to_string(std::llround(clock_increment_ * 1000)));
    else
      send("time " + std::to_string(millis(move_seconds_)));
    send("go");
  } else {
    send("analyse");
  }
  search_ = kind;
  // Ties the coming answer to this position; on_line compares it with generation_.
  search_generation_ = generation_;
  stop_sent_ = false;
  move_now_ = false;
  info_ = nullptr;
  engine_error_.clear();
}

// Whatever the engine is doing no longer fits: stop it (its answer will be
// dropped as stale) and start what fits now.
void Session::position_changed() {
  // Raised before anything else, so that the running search is already stale when its answer
  // comes. stop_sent_ keeps a second change from sending "stop" twice for one search.
  ++generation_;
  turn_started_ = Clock::now();
  if (search_ != Search::None && !stop_sent_) {
    send("stop");
    stop_sent_ = true;
  }
  start_search_if_due();
  touch();
}

// ---- the record ----

void Session::play_here(std::uint64_t move, double used) {
  // Repeating the stored move only moves the cursor: with 10 moves stored and ply_ at 4, playing
  // the fifth again gives ply_ 5 and keeps all 10, with their stored clocks.
  if (ply_ < int(moves_.size()) && moves_[ply_] == move) {  // the stored line goes on
    ++ply_;
    position_changed();
    return;
  }
  Clocks c = clocks_[ply_];
  if (clock_mode_) {
    double& left = current().turn() == White ? c.white : c.black;
    // The increment is added as the time used is taken off: 60 s left, 5 s used and 2 s increment
    // leave 57 s.
    left += clock_increment_ - used;
  }
  match::Game_Board next = current();
  next.play(move);
  // A different move drops the stored line after the cursor. With ply_ at 4, boards_ and clocks_
  // are cut to 5 entries and moves_ to 4, then each gains one.
  boards_.resize(ply_ + 1);
  moves_.resize(ply_);
  clocks_.resize(ply_ + 1);
  boards_.push_back(next);
  moves_.push_back(move);
  clocks_.push_back(c);
  ++ply_;
  position_changed();
}

// Takes the time of the turn so far off the stored clock, but only for the side to move and while
// the clock runs. Nothing is stored here; play_here makes the charge when the move is played.
double Session::clock_left(int side) const {
  const Clocks& c = clocks_[ply_];
  double left = side == White ? c.white : c.black;
  std::string why;
  const bool running = clock_mode_ && !paused_ && !analyse_ && current().rules_verdict(&why) == 2;
  if (running && side == current().turn())
    left -= std::chrono::duration<double>(Clock::now() - turn_started_).count();
  return left;
}

// Returns an empty string and sets "*" while the game goes on. The rules are asked before the
// clock, so a game decided on the board is not lost on time.
std::string Session::end_reason(std::string* result) const {
  std::string why;
  const int rules = current().rules_verdict(&why);
  if (rules != 2) {
    *result = result_text(rules);
    return why + ": " + outcome_text(rules);
  }
  const int side = current().turn();
  if (clock_mode_ && clock_left(side) <= 0) {
    const int verdict = side == White ? -1 : 1;
    *result = result_text(verdict);
    return std::string(side == White ? "White" : "Black") + " has run out of time: " + outcome_text(verdict);
  }
  *result = "*";
  return "";
}

// ---- the page's commands ----

std::string Session::claim() {
  std::lock_guard lock(mutex_);
  if (!owner_.empty()) throw Refused(409, "another page is using the engine; close it or wait until it is closed");
  std::random_device random;
  std::ostringstream token;
  for (int i = 0; i < 4; ++i) token << std::hex << random();
  owner_ = token.str();
  touch();
  return owner_;
}

void Session::release(const std::string& token) {
  std::lock_guard lock(mutex_);
  // A page may release twice, by its closing message and by the end of its event stream; the
  // second call no longer matches and does nothing. The test for an empty token matters when
  // owner_ is empty too, as the two would be equal.
  if (token.empty() || token != owner_) return;
  owner_.clear();
  // The next page starts from the same game, with the engine idle.
  if (search_ != Search::None && !stop_sent_) {
    send("stop");
    stop_sent_ = true;
  }
  analyse_ = false;
  paused_ = true;
  // The position stays the same, but the stopped search must not play its move into the game.
  ++generation_;
  touch();
}

void Session::check_owner(const std::string& token) const {
  std::lock_guard lock(mutex_);
  if (owner_.empty()) throw Refused(409, "no page has claimed the engine; reload the page");
  if (token != owner_) throw Refused(409, "another page is using the engine; close it or wait until it is closed");
}

std::uint64_t Session::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

std::uint64_t Session::wait_change(std::uint64_t seen, std::chrono::milliseconds wait) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a change made between two calls is not missed.
  // After a timeout the version returned equals `seen`, which tells the caller that nothing is
  // new; stopping_ ends the wait early at shutdown.
  changed_.wait_for(lock, wait, [&] { return version_ != seen || stopping_; });
  return version_;
}

void Session::move(const std::string& text) {
  if (text.empty() || text.size() > 160 || text.find_first_not_of("0123456789x-") != std::string::npos)
    throw Refused(400, "bad move text");
  std::lock_guard lock(mutex_);
  std::string result;
  const std::string over = end_reason(&result);
  if (!over.empty()) throw Refused(409, "the game is over: " + over);
  if (engine_to_move()) throw Refused(409, "it is the engine's turn");
  std::uint64_t move;
  switch (current().parse(text, move)) {
    case match::Game_Board::Parse::Unreadable: throw Refused(400, "bad move: " + text);
    case match::Game_Board::Parse::Illegal: throw Refused(400, "not a legal move here: " + text);
    case match::Game_Board::Parse::Ok: break;
  }
  // Lifted before the move is played, so that the engine may reply from within play_here.
  paused_ = false;
  move_now_ = false;
  play_here(move, std::chrono::duration<double>(Clock::now() - turn_started_).count());
}

void Session::new_game(const std::string& fen) {
  // Read before the lock and before any change, so a bad FEN leaves the current game as it was.
  const Board start = read_fen(fen.empty() ? Start_FEN : fen);
  std::lock_guard lock(mutex_);
  match::Game_Board board;
  board.set_fen(fen_write(start));
  boards_.assign(1, board);
  moves_.clear();
  clocks_.assign(1, {clock_minutes_ * 60, clock_minutes_ * 60});
  ply_ = 0;
  paused_ = false;
  move_now_ = false;
  send("new");  // sent first: if it ends a running search, that answer is stale
  position_changed();
}

void Session::go_to(int ply) {
  std::lock_guard lock(mutex_);
  // A ply equal to the number of moves is allowed: it is the position after the last one.
  if (ply < 0 || ply > int(moves_.size())) throw Refused(400, "no such move in the game");
  ply_ = ply;
  // Keeps the engine from moving at once in the position gone to; a move by the person or
  // engine_move() lifts the pause.
  paused_ = true;
  move_now_ = false;
  position_changed();
}

void Session::back() {
  int target;
  {
    // Held only in this block, because go_to takes mutex_ itself.
    std::lock_guard lock(mutex_);
    if (ply_ == 0) throw Refused(409, "already at the start of the game");
    target = ply_ - 1;
    // Against the engine a take-back goes back to the person's own move.
    const int side = boards_[target].turn();
    // With the person as White and the engine as Black, going back from ply 4 first gives ply 3,
    // Black's turn, and so ends at ply 2. At ply 0 there is nothing further to take back.
    if (target > 0 && !analyse_ && engine_plays_[side] && !engine_plays_[1 - side]) --target;
  }
  go_to(target);
}

void Session::forward() {
  int target;
  {
    std::lock_guard lock(mutex_);
    if (ply_ >= int(moves_.size())) throw Refused(409, "no further move stored");
    target = ply_ + 1;
  }
  go_to(target);
}

void Session::set_players(const std::string& white, const std::string& black) {
  auto plays = [](const std::string& who) {
    if (who == "engine") return true;
    if (who == "person") return false;
    throw Refused(400, "a side is played by \"person\" or \"engine\"");
  };
  // Both names are checked before either side is changed, so a bad one leaves the players as they
  // were.
  const bool w = plays(white), b = plays(black);
  std::lock_guard lock(mutex_);
  engine_plays_[White] = w;
  engine_plays_[Black] = b;
  paused_ = false;
  position_changed();
}

void Session::set_time_per_move(double seconds) {
  // Written as a negated range so that a NaN is refused too.
  if (!(seconds >= 0.05 && seconds <= 3600)) throw Refused(400, "time per move: 0.05 to 3600 seconds");
  std::lock_guard lock(mutex_);
  clock_mode_ = false;
  // A search already running keeps the limit it was sent; the new time counts from the next one.
  move_seconds_ = seconds;
  touch();
}

void Session::set_clock(double minutes, double increment) {
  if (!(minutes > 0 && minutes <= 600) || !(increment >= 0 && increment <= 600))
    throw Refused(400, "game clock: 0 to 600 minutes and 0 to 600 seconds per move");
  std::lock_guard lock(mutex_);
  clock_mode_ = true;
  clock_minutes_ = minutes;
  clock_increment_ = increment;
  // The clocks of earlier and later positions are reset as well, so stepping through the game
  // shows the new time: 5 minutes give 300 s everywhere.
  for (Clocks& c : clocks_) c = {minutes * 60, minutes * 60};
  turn_started_ = Clock::now();
  touch();
}

void Session::engine_move() {
  std::lock_guard lock(mutex_);
  std::string result;
  const std::string over = end_reason(&result);
  if (!over.empty()) throw Refused(409, "the game is over: " + over);
  // Already thinking about this very position, so a second request changes nothing. If "stop" was
  // sent, the code goes on: the new generation drops that answer and a fresh search follows.
  if (search_ == Search::Play && search_generation_ == generation_ && !stop_sent_) return;
  analyse_ = false;
  paused_ = false;
  move_now_ = true;
  position_changed();
}

void Session::stop_search() {
  std::lock_guard lock(mutex_);
  if (search_ == Search::None || search_generation_ != generation_)
    throw Refused(409, "the engine is not thinking");
  // generation_ stays as it is, so the move of a stopped play search is still played. For analysis
  // the flag must go, or the search would start again after its answer.
  if (search_ == Search::Analyse) analyse_ = false;
  if (!stop_sent_) send("stop");
  stop_sent_ = true;
  touch();
}

void Session::set_analyse(bool on) {
  std::lock_guard lock(mutex_);
  analyse_ = on;
  move_now_ = false;
  if (!on) paused_ = true;  // leaving analysis does not set the engine playing at once
  position_changed();
}

std::string Session::pdn() const {
  std::lock_guard lock(mutex_);
  match::Pdn_Game g;
  const std::string engine = engine_name_.empty() ? "Orvo" : engine_name_;
  const std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "%Y.%m.%d", std::localtime(&now));
  // The result is that of the last stored position, "*" while it goes on.
  std::string why;
  const int rules = boards_.back().rules_verdict(&why);
  const std::string result = rules == 2 ? "*" : result_text(rules);
  g.tags = {{"Event", "Game on the Orvo board"},
            {"Date", date},
            {"White", engine_plays_[White] ? engine : "Person"},
            {"Black", engine_plays_[Black] ? engine : "Person"},
            {"Result", result},
            {"GameType", "20"}};
  if (!boards_[0].is_standard_start()) g.tags.emplace_back("FEN", boards_[0].fen());
  // The short text depends on the position, so each move is written from the board before it.
  for (size_t i = 0; i < moves_.size(); ++i) g.moves.push_back(boards_[i].short_text(moves_[i]));
  if (rules != 2) g.comment = why;
  g.result = result;
  std::ostringstream out;
  match::pdn_write(out, g);
  return out.str();
}

void Session::load_pdn(const std::string& text) {
  // The game is read and replayed into local lists first; a refusal on the way leaves the current
  // game untouched. Only the first game of the text is used.
  std::istringstream in(text);
  std::vector<match::Pdn_Game> games;
  try {
    games = match::pdn_read(in);
  } catch (const match::Pdn_Error& e) {
    throw Refused(400, std::string("bad PDN: ") + e.what());
  }
  if (games.empty()) throw Refused(400, "bad PDN: no game in it");
  const match::Pdn_Game& g = games[0];
  const std::string type = g.tag("GameType");
  // Only the part before the first comma is compared, and a missing tag is accepted.
  if (!type.empty() && type.substr(0, type.find(',')) != "20")
    throw Refused(400, "bad PDN: GameType " + type + " is not international draughts (20)");
  const std::string fen = g.tag("FEN");
  match::Game_Board board;
  if (!fen.empty()) board.set_fen(fen_write(read_fen(fen)));
  std::vector<match::Game_Board> boards{board};
  std::vector<std::uint64_t> moves;
  for (size_t i = 0; i < g.moves.size(); ++i) {
    std::uint64_t m;
    // The number in the message counts move pairs: index 3 is move 2 when White starts, (3 + 0) /
    // 2 + 1, and move 3 when Black starts, (3 + 1) / 2 + 1.
    if (g.moves[i].size() > 160 || boards.back().parse(g.moves[i], m) != match::Game_Board::Parse::Ok)
      throw Refused(400, "bad PDN: move " + std::to_string((i + (g.black_starts() ? 1 : 0)) / 2 + 1) + " (" +
                             g.moves[i].substr(0, 40) +
                             ") is not legal there");
    moves.push_back(m);
    boards.push_back(boards.back());
    boards.back().play(m);
  }
  std::lock_guard lock(mutex_);
  boards_ = std::move(boards);
  moves_ = std::move(moves);
  clocks_.assign(boards_.size(), {clock_minutes_ * 60, clock_minutes_ * 60});
  ply_ = 0;
  // A loaded game is replayed by the person, so the engine plays no side.
  engine_plays_[White] = engine_plays_[Black] = false;
  analyse_ = false;
  paused_ = false;
  move_now_ = false;
  position_changed();
}

// ---- the state the page shows ----

Json Session::state() const {
  std::lock_guard lock(mutex_);
  const match::Game_Board& b = current();
  Json s;
  s["version"] = version_;  // the page keeps the newest of the states it gets
  const std::string kiv = b.kiv_string();
  Json squares = Json::array();
  // Squares count from 1, so character 0 of the string is passed over; 'e' becomes an empty string
  // for the page.
  for (int sq = 1; sq <= 50; ++sq) squares.push_back(kiv[sq] == 'e' ? std::string() : std::string(1, kiv[sq]));
  s["squares"] = squares;
  s["turn"] = side_name(b.turn());
  s["fen"] = b.fen();
  std::string result;
  const std::string over = end_reason(&result);
  s["over"] = !over.empty();
  s["reason"] = over;
  s["result"] = result;
  // The bitbase verdict is stated, not enforced: the person may play it out.
  const int bitbase = b.bitbase_verdict();
  s["bitbase"] = bitbase == 2 ? "" : outcome_text(bitbase);

  Json legal = Json::array();
  // No moves are listed once the game is over, which includes a loss on time.
  if (over.empty()) {
    List list;
    gen_moves(list, fen_read(b.fen()));
    for (int i = 0; i < list.size(); ++i) {
      int from, to;
      std::vector<int> captured;
      match::Game_Board::to_squares(list.move(i), from, to, captured);
      legal.push_back({{"text", match::Game_Board::full_text(list.move(i))},
                       {"from", from},
                       {"to", to},
                       {"captured", captured}});
    }
  }
  s["legal"] = legal;

  Json moves = Json::array();
  for (size_t i = 0; i < moves_.size(); ++i) moves.push_back(boards_[i].short_text(moves_[i]));
  s["moves"] = moves;
  s["ply"] = ply_;
  s["first_turn"] = side_name(boards_[0].turn());

  s["players"] = {{"white", engine_plays_[White] ? "engine" : "person"},
                  {"black", engine_plays_[Black] ? "engine" : "person"}};
  s["analyse"] = analyse_;
  // A pause is reported only where it holds something back: the engine plays a side and analysis
  // is off.
  s["paused"] = paused_ && (engine_plays_[White] || engine_plays_[Black]) && !analyse_;
  s["time"] = {{"mode", clock_mode_ ? "clock" : "move"},
               {"seconds", move_seconds_},
               {"minutes", clock_minutes_},
               {"increment", clock_increment_}};
  if (clock_mode_) {
    const bool running = over.empty() && !paused_ && !analyse_;
    s["clocks"] = {{"white", clock_left(White)},
                   {"black", clock_left(Black)},
                   {"running", running ? Json(side_name(b.turn())) : Json(nullptr)}};
  }
  const bool current_search = search_ != Search::None && search_generation_ == generation_;
  std::string doing = !engine_ready_ ? (engine_error_.empty() ? "starting" : "stopped")
                      : !current_search ? "idle"
                      : search_ == Search::Play ? "thinking"
                                                : "analysing";
  s["engine"] = {{"name", engine_name_}, {"state", doing}, {"error", engine_error_}};
  // The last info stays visible after its search has ended, but is hidden while a stale search is
  // still being stopped.
  s["info"] = current_search || search_ == Search::None ? info_ : Json(nullptr);
  // Says only that there is an owner; the token itself is handed out by claim().
  s["owned"] = !owner_.empty();
  return s;
}

}  // namespace web
