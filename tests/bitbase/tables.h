// Start-up tables the bitbase tests rely on, built once per test program.
#pragma once

#include "base/settings.h"
#include "bitbase/file.h"
#include "bitbase/index.h"
#include "board/geometry.h"
#include "board/pos.h"
#include "front/engine.h"

inline void init_bitbase_test_tables() {
  static bool done = [] {
    build_tables();
    return true;
  }();
  (void)done;
}

inline void set_bb_size(int pieces) {
  settings::set("bb-size", std::to_string(pieces));
  settings::update();
}
