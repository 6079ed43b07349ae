// Values of every position of 2 or 3 pieces (a piece on each side), found by
// plain fixed-point iteration over the whole game graph with the full move
// generator: independent of the bitbase index, files and probe.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bitbase/probe.h"
#include "board/pos.h"

class Brute_Force {
 public:
  Brute_Force();
  const std::vector<Board>& positions() const { return positions_; }
  BB_Value value(std::size_t i) const { return BB_Value(values_[i]); }
  BB_Value value_of(const Board& pos) const { return value(ids_.at(key(pos))); }

 private:
  static std::uint32_t key(const Board& pos);
  std::vector<Board> positions_;
  std::unordered_map<std::uint32_t, int> ids_;
  std::vector<std::int8_t> values_;
};
