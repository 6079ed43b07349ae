// orvo-weights: writes an evaluation weights file from a text description of
// its non-zero weights.
#include <fstream>
#include <iostream>

#include "eval/weights.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <description> <weights file>\n";
    return 1;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw Weights_Error(std::string("unable to open file \"") + argv[1] + "\"");
    save_weights(argv[2], parse_description(in));
  } catch (const Weights_Error& e) {
    std::cerr << argv[0] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
