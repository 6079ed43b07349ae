/*
 * Gives exact values for positions with few pieces. bb_init() loads the tables that bb-size
 * admits, so the settings must be converted and the bitbase number tables filled first. Callers
 * ask bb_pos_ok() before bb_probe(), which follows captures until none is left and then reads one
 * entry through bb_probe_quiet().
 */
#include "bitbase/probe.h"

#include <iostream>

#include "base/settings.h"
#include "bitbase/file.h"
#include "bitbase/index.h"
#include "board/gen.h"

static_assert(settings::BB_Size_Range.high == BB_Max_Pieces, "bb-size reaches the largest bitbases");

void bb_init() {
  std::cout << "init bitbase" << std::endl;
  if (!settings::bb) return;
  for (int id = 0; id < BB_Materials; ++id) {
    int count = bb_piece_count(id);
    if (bb_own_has_piece(id) && bb_opp_has_piece(id) && count <= settings::bb_size && count <= BB_Max_Pieces)
      bb_load(id);
  }
}

bool bb_pos_ok(const Board& pos) {
  if (!settings::bb) return false;
  int count = pos.piece_count();
  if (count > settings::bb_size || count > BB_Max_Pieces) return false;
  Bit men = ~pos.kings;
  return (pos.pieces[White] & men & Row_Mask[Promotion_Row[White]]) == 0 &&
         (pos.pieces[Black] & men & Row_Mask[Promotion_Row[Black]]) == 0;
}

BB_Value bb_probe_quiet(const Board& pos) {
  int id = bb_material(pos);
  // Materials with an empty side are skipped by bb_init(), so both cases are answered before the
  // lookup.
  if (!bb_own_has_piece(id)) return BB_Loss;
  if (!bb_opp_has_piece(id)) return BB_Win;
  return BB_Value(bb_lookup(BB_Files[id], bb_index(id, pos)));
}

BB_Value bb_probe(const Board& pos) {
  List list;
  gen_captures(list, pos);
  if (list.size() == 0) return bb_probe_quiet(pos);
  // Starts from the lowest rank, so any better reply replaces it. Each value is flipped because
  // the opponent moves after the capture.
  BB_Value result = BB_Loss;
  for (int i = 0; i < list.size() && result != BB_Win; ++i)
    result = bb_better(result, bb_flip(bb_probe(pos.after(list.move(i)))));
  return result;
}

BB_Value bb_flip(BB_Value v) {
  if (v == BB_Win) return BB_Loss;
  if (v == BB_Loss) return BB_Win;
  return v;
}

BB_Value bb_better(BB_Value a, BB_Value b) {
  // Indexed by BB_Value: draw 2, loss 0, win 3, unknown 1. One unknown capture among losing ones
  // therefore yields unknown, not loss.
  static constexpr int Rank[4] = {2, 0, 3, 1};
  return Rank[b & 3] > Rank[a & 3] ? b : a;
}

const char* bb_value_name(int v) {
  switch (v) {
    case BB_Draw: return "draw";
    case BB_Loss: return "loss";
    case BB_Win: return "win";
    default: return "unknown";
  }
}

// Takes a signed result, not a BB_Value: BB_Loss is 1 and would print as "win".
const char* bb_result_name(int result) { return result > 0 ? "win" : result < 0 ? "loss" : "draw"; }
