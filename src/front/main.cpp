// The entry point: banner, static tables, random seed, then the front end
// chosen by the first command-line argument.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "base/input.h"
#include "dxp/loop.h"
#include "front/engine.h"
#include "front/kiv.h"
#include "front/terminal.h"

int main(int argc, char* argv[]) {
  std::cout << Banner << std::endl;
  std::string command = argc > 1 ? argv[1] : "";
  build_tables();
  // Only draws made from here on (the book's random choice) vary per run.
  std::srand(unsigned(std::time(nullptr)));

  if (command.empty()) {
    start_input_thread();
    engine_init();
    auto terminal = std::make_unique<Terminal>();
    terminal->run();
  }
  if (command == "dxp") {
    engine_init();
    dxp_loop();
    return 0;
  }
  if (command == "kiv") {
    start_input_thread();
    kiv_loop();
    return 0;
  }
  std::cerr << "usage: " << (argc > 0 ? argv[0] : "orvo") << " <command>" << std::endl;
  return 1;
}
