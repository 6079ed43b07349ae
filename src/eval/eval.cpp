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
  std::int32_t opening = 0, ending = 0;
  for_each_feature(pos, [&](int index, int value) {
    const Weight_Pair w = Weight_Pairs[index];
    opening += value * w.opening;
    ending += value * w.ending;
  });
  int v = drawish_scale(blend(pos.rows_to_go(), opening, ending), pos);
  if (pos.turn == Black) v = -v;
  return clamp(v);
}
