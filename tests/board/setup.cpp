// Builds the board tables once for every test of this executable.
#include <gtest/gtest.h>

#include "board/geometry.h"
#include "board/pos.h"
#include "front/engine.h"

namespace {
struct Board_Tables : ::testing::Environment {
  void SetUp() override {
    build_tables();
  }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Board_Tables);
}  // namespace
