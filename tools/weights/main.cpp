// orvo-weights: writes an evaluation weights file from a text description of
// its non-zero weights.
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "eval/weights.h"

// Takes a description path and an output path, parses the first into weights and saves them to the
// second; a Weights_Error on the way becomes one stderr line and exit status 1.
int main(int argc, char** argv) {
  std::string description, out;
  CLI::App app("Writes an evaluation weights file from a text description of its non-zero weights.");
  app.add_option("DESCRIPTION", description, "the description, e.g. data/material.txt")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("OUT", out, "weights file to write")->required();
  // Returns from main here on bad arguments or --help.
  CLI11_PARSE(app, argc, argv);
  try {
    std::ifstream in(description);
    // ExistingFile only proved the path exists; opening can still fail, for instance on
    // permissions.
    if (!in) throw Weights_Error("unable to open file \"" + description + "\"");
    // The description is parsed in full before save_weights is entered, so a parse error leaves
    // `out` untouched.
    save_weights(out, parse_description(in));
  } catch (const Weights_Error& e) {
    std::cerr << "orvo-weights: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
