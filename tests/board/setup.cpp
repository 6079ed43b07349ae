// Builds the board tables once for every test of this executable.
#include <gtest/gtest.h>

#include "board/geometry.h"
#include "board/pos.h"

namespace {
struct Board_Tables : ::testing::Environment {
  void SetUp() override {
    init_board_tables();
    init_keys();
    init_piece_tables();
  }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Board_Tables);
}  // namespace
