// One `orvo` process for the end-to-end tests: run in a temporary directory
// of its own, with its own orvo.ini and a copy of the evaluation weights, its
// standard input read from a given text, its output streams kept in files.
// Killed if it outlives the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whether the program and the weights the tests need have been built and shipped.
inline bool have_program() {
  return fs::exists(fs::path(ORVO_BINARY_DIR "/orvo")) &&
         fs::exists(fs::path(ORVO_SOURCE_DIR "/data/eval"));
}

class Orvo_Process {
 public:
  // Prepares the working directory; the process starts with start(), so that
  // a test can add files (bitbases, say) first.
  explicit Orvo_Process(const std::string& settings) {
    std::string templ = (fs::temp_directory_path() / "orvo-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return;
    dir_ = templ;
    fs::create_directories(dir_ / "data");
    fs::copy_file(fs::path(ORVO_SOURCE_DIR) / "data" / "eval", dir_ / "data" / "eval");
    std::ofstream(dir_ / "orvo.ini") << settings;
  }
  // Prepares the directory and starts `orvo command` reading `input`.
  Orvo_Process(const std::string& command, const std::string& settings, const std::string& input = "")
      : Orvo_Process(settings) {
    start(command, input);
  }

  void start(const std::string& command, const std::string& input = "") {
    if (dir_.empty()) return;
    std::ofstream(dir_ / "in", std::ios::binary) << input;
    const std::string program = ORVO_BINARY_DIR "/orvo";
    const std::string in = (dir_ / "in").string(), out = (dir_ / "out").string(),
                      err = (dir_ / "err").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::dup2(::open(in.c_str(), O_RDONLY), 0);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      ::execl(program.c_str(), "orvo", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  Orvo_Process(const Orvo_Process&) = delete;
  Orvo_Process& operator=(const Orvo_Process&) = delete;
  ~Orvo_Process() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The exit code; -1 if the process died of a signal or had to be killed
  // because it did not end within the time limit.
  int wait(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const fs::path& dir() const { return dir_; }
  std::string out() const { return read_file(dir_ / "out"); }
  std::string err() const { return read_file(dir_ / "err"); }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace test_support
