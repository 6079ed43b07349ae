/*
 * Sums value times weight over a position's features, with both phase halves packed in one 64-bit
 * sum, then unpacks, blends and scales it.
 */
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
    std::cerr << e.what() << std::endl;
    std::exit(1);
  }
}

Score eval(const Pos& pos) {
  std::int64_t sum = 0;
  for_each_feature(pos, [&](std::int64_t index, int value) { sum += value * Weight_Pairs[index]; });
  std::int32_t opening, ending;
  unpack_sums(sum, opening, ending);
  int v = drawish_scale(blend(pos.rows_to_go(), opening, ending), pos);
  // Must follow drawish_scale, which expects White's view.
  if (pos.turn == Black) v = -v;
  return clamp(v);
}
