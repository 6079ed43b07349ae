/*
 * Puts both records into their starting state: the input from its member defaults and the
 * settings, the output empty with its clock running.
 */
#include "search/records.h"

#include "base/settings.h"

Search_Input search_input;
Search_Output search_output;

void Search_Input::init() {
  settings::update();
  search_input = Search_Input{};
  // Comes after the assignment, which sets bb_size to 0.
  search_input.bb_size = settings::bb_size;
}

bool Search_Input::limited() const {
  const Search_Input defaults;
  return level || time < defaults.time || depth < defaults.depth;
}

void Search_Output::reset(const Pos& root_pos) {
  move = Move_None;
  answer = Move_None;
  score = 0;
  depth = 0;
  pv.clear();
  timer.reset();
  timer.start();
  iteration = 0;
  node_count = 0;
  leaf_count = 0;
  ply_sum = 0;
  root = root_pos;
}
