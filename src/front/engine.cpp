#include "front/engine.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "bitbase/file.h"
#include "bitbase/index.h"
#include "bitbase/probe.h"
#include "board/geometry.h"
#include "board/pos.h"
#include "book/book.h"
#include "eval/eval.h"
#include "front/settings.h"
#include "search/tt.h"

void build_tables() {
  init_board_tables();
  init_keys();
  init_binomial();
  settings::init();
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

void exit_process(int code) {
  // Only the output streams: flushing every stream would also wait for the
  // lock of standard input, which the console thread holds while it reads.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
