// Runs a program as a child process with its standard input fed from a
// text and its standard output and error captured, under a time limit after
// which the child is killed.
#pragma once

#include <string>
#include <vector>

struct Child_Result {
  int exit_code = -1;  // -1 if the child did not exit normally
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Starts `program` with `args` (argv[1] ...) in `work_dir`, writes `input`
// to its standard input and then closes it, and collects both output streams
// until the child ends or `timeout_seconds` pass.
Child_Result run_child(const std::string& program, const std::vector<std::string>& args,
                       const std::string& work_dir, const std::string& input,
                       double timeout_seconds);
