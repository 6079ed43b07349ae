/*
 * Takes the engine from start to a playable state: static tables first, then the settings, then
 * the data those settings select. engine_init joins the last two steps, which can also be called
 * separately.
 */
#include "front/engine.h"

#include <filesystem>
#include <iostream>

#include "base/exit.h"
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
  init_run_lengths();
}

void load_engine_data() {
  eval_init();
  settings::update();
  tt.set_size();
  if (settings::book) book_init();
  if (settings::bb) bb_init();
}

void load_settings_file() {
  const char* const file = "orvo.ini";
  std::error_code error;
  // With the error_code overload a failed check does not throw; it returns false and is handled
  // like a missing file.
  if (!std::filesystem::exists(file, error)) {
    std::cerr << "unable to open file \"" << file << "\" (orvo reads it and data/ from its working directory, "
              << std::filesystem::current_path(error).string()
              << ": run it from the directory that holds them, such as the repository root)" << std::endl;
    exit_process(1);
  }
  settings::load(file);
}

void engine_init() {
  load_settings_file();
  settings::update();
  std::cout << std::endl;
  load_engine_data();
  std::cout << "done\n" << std::endl;
}
