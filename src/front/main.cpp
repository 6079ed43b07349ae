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

namespace {

const char* const Modes =
    "  orvo        play in the terminal against the engine, or watch it play itself (h there for help)\n"
    "  orvo kiv    the kiv line protocol on standard input and output, for graphical front-ends\n"
    "  orvo dxp    a DXP match over TCP against another program (dxp-* settings in orvo.ini)\n";

}  // namespace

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
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << "usage: orvo [kiv | dxp]\n"
              << Modes
              << "Every mode reads orvo.ini and data/ from the working directory: run it from the\n"
                 "directory that holds them, such as the repository root.\n";
    return 0;
  }
  std::cerr << "usage: " << (argc > 0 ? argv[0] : "orvo") << " [kiv | dxp]   (unknown mode \"" << command
            << "\"; --help tells more)\n"
            << Modes;
  return 1;
}
