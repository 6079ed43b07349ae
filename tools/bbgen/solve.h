// Retrograde solution of one material together with its colour-exchanged
// twin (quiet moves lead from one to the other), given the values of every
// material reached by a capture or a crowning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "known.h"

struct Material_Result {
  int id;
  std::vector<std::uint8_t> bytes;  // the file
  std::uint64_t positions = 0, wins = 0, losses = 0, draws = 0;
};

// The materials that a crowning leads to from `id` and its twin.
std::vector<int> crowning_targets(int id);
// Solves `id` and bb_swap_sides(id) (once when they are the same material).
std::vector<Material_Result> solve_pair(int id, int threads, const Known_Values& known);
