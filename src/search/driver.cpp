#include "search/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "base/input.h"
#include "base/settings.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/notation.h"
#include "book/book.h"
#include "search/alpha_beta.h"
#include "search/ordering.h"
#include "search/parallel.h"
#include "search/records.h"
#include "search/tt.h"

Pos root_pos;
List root_list;
std::atomic<bool> pondering{false};
std::atomic<bool> time_up{false};
std::atomic<bool> best_changed{false};
std::atomic<bool> first_move{false};

namespace {

// Search lines are printed from this depth on (and for forced and book moves).
constexpr int Info_Depth = 12;
// Neither the clock nor an iteration stops the search before this depth.
constexpr int Min_Stop_Depth = 12;
constexpr int Easy_Margin = 50;
// Seconds kept back from the clock for the move's way to the opponent.
constexpr double Clock_Reserve = 0.1;

// search_output.depth as seen by poll on any thread (written by thread 0).
std::atomic<int> reported_depth{0};

// Score and principal variation of the last terminal line of this search
// (guarded by the output mutex). The terminal shows a line only when they
// change: a forced position would otherwise repeat one line at every depth.
std::string last_terminal_line;

// A lock on m only when more than one search thread runs.
std::unique_lock<std::mutex> smp_lock(std::mutex& m) {
  return settings::smp ? std::unique_lock<std::mutex>(m) : std::unique_lock<std::mutex>();
}

void set_counters() {
  search_output.node_count = total_nodes();
  search_output.leaf_count = total_leaves();
  search_output.ply_sum = total_ply_sum();
}

void report_move(Move move) {
  search_output.move = move;
  search_output.answer = Move_None;
  search_output.score = 0;
  search_output.depth = 0;
  search_output.pv.count = 1;
  search_output.pv.moves[0] = move;
  print_info();
  if (search_input.output == 1) {
    std::printf("\n");
    std::fflush(stdout);
  }
}

std::string first_word(const std::string& line) {
  std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  std::size_t end = line.find_first_of(" \t", begin);
  return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Scores every root move with a quiescence search and sorts them, best first.
void score_root_moves(const Pos& pos, List& list) {
  Search_Local& local = search_locals[0];
  local.pos.copy_from(pos);
  local.ply = 0;
  for (int i = 0; i < list.size(); i++) {
    Line line;
    local.do_move(list.move(i));
    list.set_score(i, -local.alpha_beta(-Root_Window, Root_Window, 0, true, line));
    local.undo_move();
  }
  list.sort();
}

// Takes the deepest iteration a helper has completed as thread 0's own: reports it as
// thread 0 reports a best move of its own and puts the move first for the next
// iteration. Returns its depth.
int adopt_helper_iteration() {
  Finished_Iteration::Result result = finished_iteration.get();
  Move move = result.line.moves[0];
  update_root(move, result.score, result.depth, result.line);
  int at = root_list.find(move);
  if (at > 0) root_list.move_to_front(at);
  return result.depth;
}

std::string pv_text() {
  std::string text;
  Board board = search_output.root;
  int count = std::min(7, search_output.pv.count);
  for (int i = 0; i < count; i++) {
    Move move = search_output.pv.moves[i];
    if (i > 0) text += ' ';
    text += move_to_short(move, board);
    board = board.after(move);
  }
  return text;
}

}  // namespace

void time_alloc(int moves, double time, double inc, const Pos& pos) {
  double phase = (300.0 - pos.rows_to_go()) / 300.0;
  double m = 30.0 - phase * 20.0;
  if (moves != 0 && moves < m) m = moves;
  double factor = settings::ponder ? 1.44 : 1.2;
  double total = std::max(0.0, m * inc + time);
  double alloc = total / m * factor;
  if (moves == 0 || moves >= 10) total = std::min(total, std::max(0.0, time * 0.25 + inc));
  total = std::min(total, time + inc);
  double limit = std::max(0.0, total * 0.95 - Clock_Reserve);
  // The soft limit's reserve is at most a quarter of the share: at a clock of a
  // few seconds a whole Clock_Reserve would leave no time at all.
  double reserve = std::min(Clock_Reserve, alloc * 0.25);
  search_output.soft_time = std::min(std::max(0.0, alloc - reserve), limit);
  search_output.hard_time = std::min(std::max(0.0, alloc * 4.0 - Clock_Reserve), limit);
}

void root_moves(const Pos& pos, List& list) {
  gen_moves(list, pos);
  if (!(settings::bb && bb_pos_ok(pos))) return;

  // Keep the moves that preserve the root's bitbase value.
  BB_Value value = bb_probe(pos);
  List all = list;
  list.clear();
  for (int i = 0; i < all.size(); i++) {
    Pos child;
    child.copy_from(pos);
    Undo undo;
    child.do_move(all.move(i), undo);
    if (bb_flip(bb_probe(child)) == value) list.add(all.move(i));
  }
  // Tables that disagree with each other must not leave a position with legal
  // moves without any root move.
  if (list.size() == 0) list = all;
}

Move quick_move(const Pos& pos) {
  List list;
  root_moves(pos, list);
  if (list.size() == 0) return Move_None;
  if (list.size() == 1) return list.move(0);
  if (settings::book) {
    Move move = book_move(pos, 0);
    if (move != Move_None) return move;
  }
  int tt_move, tt_depth, tt_flags, tt_score;
  if (!tt.probe(pos.key, tt_move, tt_depth, tt_flags, tt_score) || tt_move == 0) return Move_None;
  move_index_to_front(list, tt_move);
  return list.move(0);
}

void print_info() {
  if (search_input.output == 0) return;
  auto lock = smp_lock(io_mutex);
  double t = search_output.timer.time();
  double speed = t < 0.1 ? 0.0 : double(search_output.node_count) / t;
  double average = search_output.leaf_count == 0
                       ? 0.0
                       : double(search_output.ply_sum) / double(search_output.leaf_count);
  std::string pv = pv_text();
  if (search_input.output == 1) {
    const std::string line = std::to_string(search_output.score) + " " + pv;
    if (search_output.depth != 0 && line == last_terminal_line) return;
    last_terminal_line = line;
    std::printf("%2d/%4.1f%+7.2f%11lld%7.2f%5.1f  %s\n", search_output.depth, average,
                search_output.score / 100.0, (long long)search_output.node_count, t,
                speed / 1000000.0, pv.c_str());
  } else {
    std::printf("info %d %.1f %d %lld %.2f %.1f %s\n", search_output.depth, average,
                search_output.score, (long long)search_output.node_count, t, speed / 1000000.0,
                pv.c_str());
    std::fflush(stdout);
  }
}

void update_root(Move move, int score, int depth, const Line& line) {
  Move old = search_output.move;
  set_counters();
  search_output.move = move;
  search_output.answer = line.count >= 2 ? line.moves[1] : Move_None;
  search_output.score = score;
  search_output.depth = depth;
  search_output.pv = line;
  reported_depth.store(depth);
  if (depth == 0 || depth >= Info_Depth) print_info();
  if (depth > 1 && move != old) {
    time_up.store(false);
    best_changed.store(true);
  }
}

void poll() {
  bool stop = false;
  {
    auto lock = smp_lock(io_mutex);
    // Once the search is stopping, a line left for the front end is not echoed again.
    if (search_input.input && !search_stop.load() && input.has_line()) {
      std::string line;
      if (!input.peek_line(line)) {
        // The end of standard input: a search with a limit runs on to it, an
        // open one (analyse, ponder) stops here. The front end reports the
        // result as usual and meets the end at its next read.
        if (pondering.load() || !search_input.limited()) {
          pondering.store(false);
          stop = true;
        }
      } else {
        std::printf("input \"%s\"\n", line.c_str());
        std::fflush(stdout);
        std::string word = first_word(line);
        if (word == "ping") {
          input.get_line(line);
          std::printf("pong\n");
          std::fflush(stdout);
        } else if (word == "ponder-hit") {
          input.get_line(line);
          pondering.store(false);
          stop = time_up.load();
        } else {
          pondering.store(false);
          stop = true;
        }
      }
    }
  }
  if (search_input.requester_gone != nullptr && search_input.requester_gone()) {
    pondering.store(false);
    stop = true;
  }
  double t = search_output.timer.time();
  // On a clock the hard limit holds at every depth: it stays below what is
  // left on the clock, and going past it would lose the game on time.
  bool clock_stop = (search_input.level && t >= search_output.hard_time) ||
                    (reported_depth.load() > Min_Stop_Depth &&
                     (t >= search_output.hard_time ||
                      ((!search_input.level || first_move.load()) && t >= search_output.soft_time)));
  if (clock_stop || stop) {
    time_up.store(true);
    if (!pondering.load()) search_stop.store(true);
  }
}

Score fixed_depth_score(const Pos& pos, int depth) {
  search_input.init();
  search_input.move = false;
  search_input.book = false;
  search_input.depth = depth;
  search_input.output = Print_None;
  search(pos);
  return search_output.score;
}

void search(const Pos& pos) {
  settings::update();

  // The bitbase fields below describe this search's root. A front end may
  // search again without a new request (kiv keeps its limits over a game), so
  // what an earlier root set must not carry over: a stale men count would
  // score every later crowning-free move as a bitbase result at once.
  search_input.bb_size = settings::bb_size;
  search_input.bb_root_men = 0;
  search_input.bb_winner = -1;

  int pieces = pos.piece_count();
  // In the bitbases every capture and crowning that keeps the value is
  // progress: the search scores the first one as a bitbase result, so that
  // the nearest one is played and a won ending is won over the board.
  if (pieces <= search_input.bb_size) {
    tt.clear();
    search_input.bb_size = pieces - 1;
    search_input.bb_root_men = popcount((pos.pieces[White] | pos.pieces[Black]) & ~pos.kings);
    if (bb_pos_ok(pos)) {
      BB_Value value = bb_probe(pos);
      search_input.bb_winner = value == BB_Win ? pos.turn : value == BB_Loss ? pos.turn ^ 1 : -1;
    }
  }

  search_output.reset(pos);
  reported_depth.store(0);
  last_terminal_line.clear();

  List list;
  root_moves(pos, list);

  if (search_input.move && list.size() == 1) {
    report_move(list.move(0));
    return;
  }
  if (settings::book && search_input.book) {
    int margin = (300 - pos.rows_to_go()) < 4 ? settings::book_margin : 0;
    Move move = book_move(pos, margin);
    if (move != Move_None) {
      report_move(move);
      return;
    }
  }

  if (search_input.level) {
    time_alloc(search_input.moves, search_input.time, search_input.inc, pos);
  } else {
    search_output.soft_time = search_input.time;
    search_output.hard_time = search_input.time;
  }

  start_search_threads({.poll = poll,
                        .root_move = [](bool first) { first_move.store(first); },
                        .update_root = update_root});
  tt.inc_date();

  pondering.store(search_input.ponder);
  time_up.store(false);
  best_changed.store(false);
  first_move.store(false);

  try {
    Move easy = Move_None;
    if (search_input.level && list.size() > 1) {
      score_root_moves(pos, list);
      if (list.score(0) - list.score(1) >= Easy_Margin && list.move(0) == quick_move(pos)) {
        easy = list.move(0);
      }
    }

    root_pos.copy_from(pos);
    root_list = list;

    int max_depth = std::min(search_input.depth, Max_Depth);
    start_helpers(root_pos, root_list, max_depth);
    for (int d = 1; d <= max_depth; d++) {
      search_output.iteration = d;
      clear_leaf_counts();
      try {
        // The guess is the exact score of the last finished iteration, thread 0's own or
        // a helper's, as reported.
        Line line;
        search_locals[0].search_root(root_pos, root_list, d, search_output.score, line);
      } catch (const Iteration_Finished&) {
        d = adopt_helper_iteration();
      }
      set_counters();

      double t = search_output.timer.time();
      bool stop = search_output.move == easy && !best_changed.load() &&
                  t >= search_output.soft_time * 0.0625;
      if (search_input.level) {
        stop = stop || t >= (0.4 + 0.4 * root_pos.phase()) * search_output.soft_time;
      }
      if (d >= Min_Stop_Depth && stop) {
        time_up.store(true);
        if (!pondering.load()) break;
      }
    }
  } catch (const Abort&) {
    // The iteration in progress is given up; search_output keeps its last best move.
  }
  // Stopped before any root move was searched: still leave a legal move.
  if (search_output.move == Move_None && list.size() > 0) {
    search_output.move = list.move(0);
    search_output.pv.count = 1;
    search_output.pv.moves[0] = list.move(0);
  }

  if (search_input.output == 1) {
    std::printf("\n");
    std::fflush(stdout);
  }
  end_search_threads();
  search_output.timer.stop();
}
