#include "base/exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

void exit_process(int code) {
  // Only the output streams: flushing every stream would also wait for the
  // lock of standard input, which the console thread holds while it reads.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
