#include "eval/eval.h"

#include <cstdlib>
#include <iostream>

#include "eval/features.h"
#include "eval/weights.h"

void eval_init() {
  std::cout << "init eval" << std::endl;
  try {
    load_weights("data/eval");
  } catch (const Weights_Error& e) {
    // Ends at once without running static destructors: in kiv mode the
    // console thread may be waiting on the input mailbox, whose destruction
    // under it would never return.
    std::cerr << e.what() << std::endl;
    std::cout.flush();
    std::_Exit(1);
  }
}

Score eval(const Pos& pos) {
  std::int32_t opening = 0, ending = 0;
  for_each_feature(pos, [&](int index, int value) {
    opening += value * Weights[index];
    ending += value * Weights[Half_Size + index];
  });
  int v = drawish_scale(blend(pos.rows_to_go, opening, ending), pos);
  if (pos.turn == Black) v = -v;
  return clamp(v);
}
