#include "search/alpha_beta.h"

#include <algorithm>

#include "base/settings.h"
#include "bitbase/probe.h"
#include "board/gen.h"
#include "board/geometry.h"
#include "eval/eval.h"
#include "search/ordering.h"
#include "search/parallel.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

// The best the side to move can still hope for when it has a move at this ply:
// losing two plies later.
int loss_bound(int ply) { return ply - (Score_Win - 2); }

bool in_bitbase_range(const Pos& pos) {
  if (!settings::bb) return false;
  int pieces = pos.piece_count();
  if (pieces > search_input.bb_size &&
      (pieces > search_input.bb_size + 1 ||
       popcount((pos.pieces[White] | pos.pieces[Black]) & ~pos.kings) >= search_input.bb_root_men))
    return false;
  return bb_pos_ok(pos);
}

// Hundredths of a man per legal move of the losing side.
constexpr Score Loser_Move_Weight = 10;

// Men and kings in hundredths, for the side to move.
Score material(const Pos& pos) {
  const int us = pos.turn, them = us ^ 1;
  return 100 * (popcount(pos.piece_set(2 * us)) - popcount(pos.piece_set(2 * them))) +
         300 * (popcount(pos.piece_set(2 * us + 1)) - popcount(pos.piece_set(2 * them + 1)));
}

// With the root won in the bitbases, the leaf value is the material and
// fewer moves left to the losing side count as progress between captures:
// a defender driven into a corner is caught within the horizon. The trained
// evaluation is left out there, as its weights are fitted to game results,
// not to converting a won ending, and steered the winner differently with
// every generation of weights.
Score leaf_eval(const Pos& pos) {
  int winner = search_input.bb_winner;
  if (winner < 0) return eval(pos);
  Score e = material(pos);
  Board loser = pos;
  loser.turn = winner ^ 1;
  Score progress = -Loser_Move_Weight * count_moves(loser);
  return clamp(e + (pos.turn == winner ? progress : -progress));
}

bool is_promotion(const Pos& pos, Move move) {
  return !has_bit(pos.kings, move_from(move)) &&
         bit_row[move_to(move)] == Promotion_Row[pos.turn];
}

// Copies only the moves in use, not the whole capacity.
void copy_line(Line& to, const Line& from) {
  to.count = from.count;
  std::copy(from.moves, from.moves + from.count, to.moves);
}

}  // namespace

void Search_Local::leaf() {
  leaf_count.store(leaf_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  ply_sum.store(ply_sum.load(std::memory_order_relaxed) + ply, std::memory_order_relaxed);
}

void Search_Local::count_node() {
  std::int64_t nodes = node_count.load(std::memory_order_relaxed) + 1;
  node_count.store(nodes, std::memory_order_relaxed);
  if ((nodes & 4095) == 0) search_hooks.poll();
  if ((nodes & 255) == 0) {
    if (search_stop.load(std::memory_order_relaxed)) throw Abort();
    if (main && finished_iteration.depth() >= root_depth) throw Iteration_Finished();
  }
}

void Search_Local::do_move(Move move) {
  count_node();
  pos.do_move(move, undo[ply]);
  ply++;
}

void Search_Local::undo_move() {
  ply--;
  pos.undo_move(undo[ply]);
}

int Search_Local::bitbase_score() const {
  switch (bb_probe_quiet(pos)) {
    case BB_Win:
      return Score_BB_Win - ply;
    case BB_Loss:
      return ply - Score_BB_Win;
    default:
      return 0;
  }
}

int Search_Local::reduction(Move move, const Node& node) const {
  if (node.depth < 3) return 0;
  if (node.searched < (node.pv ? 3 : 1)) return 0;
  if (is_capture(move) || is_promotion(pos, move)) return 0;
  return (node.pv || node.searched < 6) ? 1 : 2;
}

int Search_Local::search_move(Move move, const Node& node, Line& line) {
  int r = reduction(move, node);
  int new_depth = node.depth - 1 + (node.list.size() == 1 ? 1 : 0);
  int a = node.alpha > node.best_score ? node.alpha : node.best_score;

  do_move(move);
  int v;
  if ((node.pvs && node.searched > 0) || r > 0) {
    v = -alpha_beta(-a - 1, -a, new_depth - r, node.prune, line);
    if (v > a) v = -alpha_beta(-node.beta, -a, new_depth, node.prune, line);
  } else {
    v = -alpha_beta(-node.beta, -a, new_depth, node.prune, line);
  }
  undo_move();
  return v;
}

int Search_Local::alpha_beta(int alpha, int beta, int depth, bool prune, Line& line) {
  line.count = 0;

  if (pos.is_draw(2)) {
    leaf();
    return 0;
  }
  if (depth <= 0) return quiescence(alpha, beta, line);

  Node node;
  node.start(alpha, beta, depth, beta != alpha + 1, prune);

  // Transposition table: the move orders whatever the depth; the score cuts only
  // at non-PV nodes searched at least as deep.
  int tt_move = 0, tt_depth, tt_flags, tt_score;
  if (tt.probe(pos.key, tt_move, tt_depth, tt_flags, tt_score)) {
    if (!node.pv && tt_depth >= depth) {
      int s = score_from_tt(tt_score, ply);
      if (((tt_flags & TT_Lower) && s >= beta) || ((tt_flags & TT_Upper) && s <= alpha) ||
          tt_flags == TT_Exact) {
        return s;
      }
    }
    // The table move is most often searched first: its child's entry starts
    // loading while the moves are generated. Its captured pieces are not
    // known here, so the key is right for quiet moves only.
    if (tt_move != 0 && depth > 1) tt.prefetch(pos.key_after(Move(tt_move)));
  }

  if (in_bitbase_range(pos)) {
    node.best_score = quiescence(alpha, beta, node.line);
  } else {
    gen_moves(node.list, pos);
    if (node.list.size() == 0) {
      leaf();
      return loss(ply);
    }
    if (loss_bound(ply) >= beta) {
      leaf();
      return loss_bound(ply);
    }
    if (ply >= Max_Ply) {
      leaf();
      return leaf_eval(pos);
    }

    if (prune && !node.pv && depth >= 3 && beta <= Score_Eval_Max) {
      int margin = 5 * depth;
      int b = add_ordinary(beta, margin);
      Line cut_line;
      int r = alpha_beta(b - 1, b, depth * 40 / 100, false, cut_line);
      if (r >= b) {
        copy_line(line, cut_line);
        return add_ordinary(r, -margin);
      }
    }

    score_moves(node.list, tt_move, history);
    while (node.next < node.list.size()) {
      if (node.next >= node.picked) node.list.pick_best(node.next);
      Move move = node.list.move(node.next);
      // The first child's entry is fetched while its move is made.
      if (depth > 1 && node.next == 0) tt.prefetch(pos.key_after(move));
      // The table entry of the next child is fetched while this one is searched.
      if (depth > 1 && node.next + 1 < node.list.size()) {
        node.list.pick_best(node.next + 1);
        node.picked = node.next + 2;
        tt.prefetch(pos.key_after(node.list.move(node.next + 1)));
      }
      Line child;
      int v = search_move(move, node, child);
      if (node.record(move, v, child) && v >= beta) break;
      node.next++;
    }
  }

  bool improved = node.best_score > alpha;
  int flags = (improved ? TT_Lower : 0) | (node.best_score < beta ? TT_Upper : 0);
  int stored_move = (improved && node.best_move != Move_None) ? move_index(node.best_move) : 0;
  tt.store(pos.key, stored_move, depth, flags, score_to_tt(node.best_score, ply));

  if (improved && node.best_move != Move_None) history.update(node.list, node.best_move);

  copy_line(line, node.line);
  return node.best_score;
}

int Search_Local::quiescence(int alpha, int beta, Line& line) {
  line.count = 0;

  if (!pos.has_pieces(pos.turn)) {
    leaf();
    return loss(ply);
  }
  if (ply >= Max_Ply) {
    leaf();
    return leaf_eval(pos);
  }

  int best = Score_None;
  List list;
  gen_captures(list, pos);

  if (list.size() == 0) {
    // No capture: the side to move may stand pat, then tries the moves that
    // change the material soon: promotions and, without kings, exchange offers.
    if (in_bitbase_range(pos)) {
      leaf();
      return bitbase_score();
    }
    int e = leaf_eval(pos);
    best = e;
    if (e > alpha) {
      alpha = e;
      if (e >= beta) {
        leaf();
        return e;
      }
    }
    gen_promotions(list, pos);
    if (!pos.has_kings()) gen_exchanges(list, pos);
  }

  for (int i = 0; i < list.size(); i++) {
    Move move = list.move(i);
    Line child;
    do_move(move);
    int v = -quiescence(-beta, -alpha, child);
    undo_move();
    if (v > best) {
      best = v;
      line.set(move, child);
      if (v > alpha) {
        alpha = v;
        if (v >= beta) break;
      }
    }
  }

  if (list.size() == 0) leaf();
  return best;
}
