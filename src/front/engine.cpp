#include "front/engine.h"

#include <iostream>

#include "base/settings.h"
#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/geometry.h"
#include "board/pos.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/tt.h"

void build_tables() {
  init_board_tables();
  init_keys();
  init_binomial();
  settings::init();
  init_piece_tables();
  init_run_lengths();
}

void load_engine_data() {
  eval_init();
  settings::update();
  tt.set_size();
  if (settings::book) book_init();
  if (settings::bb) bb_init();
}

void engine_init() {
  settings::load("orvo.ini");
  settings::update();
  std::cout << std::endl;
  load_engine_data();
  std::cout << "done\n" << std::endl;
}
