// orvo-web: a draughts board in the browser. Starts `orvo kiv` as a child
// process, serves the page on 127.0.0.1 and prints the address to open;
// Ctrl-C (or SIGTERM) stops the server and the engine.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "../match/rules.h"
#include "bitbase/file.h"
#include "server.h"

namespace {

struct Options {
  int port = 8020;
  std::string host = "127.0.0.1";
  std::string engine;  // the orvo program; default: the one beside orvo-web
  std::string page = "tools/web/page";
  int bitbases = 5;
};

[[noreturn]] void usage(const char* program, const std::string& error) {
  if (!error.empty()) std::cerr << program << ": " << error << "\n";
  std::cerr << "usage: " << program << " [--port N] [--host ADDRESS] [--engine PROGRAM] [--page DIR] [--bitbases N]\n"
            << "  --port N          port to listen on (default 8020; 0 picks a free one)\n"
            << "  --host ADDRESS    address to listen on (default 127.0.0.1, this machine only)\n"
            << "  --engine PROGRAM  the orvo program to run as \"PROGRAM kiv\" (default: orvo beside orvo-web)\n"
            << "  --page DIR        folder of the page's files (default tools/web/page)\n"
            << "  --bitbases N      pieces up to which the board states bitbase results (default 5, 0: none)\n"
            << "Run it from the repository root, like orvo.\n";
  std::exit(error.empty() ? 0 : 1);
}

int to_number(const char* program, const std::string& option, const std::string& text, int low, int high) {
  try {
    size_t used;
    const int n = std::stoi(text, &used);
    if (used == text.size() && n >= low && n <= high) return n;
  } catch (const std::exception&) {
  }
  usage(program, option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high));
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") usage(argv[0], "");
    if (i + 1 >= argc) usage(argv[0], arg.rfind("--", 0) == 0 ? arg + " wants a value" : "unknown argument " + arg);
    const std::string value = argv[++i];
    if (arg == "--port")
      o.port = to_number(argv[0], arg, value, 0, 65535);
    else if (arg == "--host")
      o.host = value;
    else if (arg == "--engine")
      o.engine = value;
    else if (arg == "--page")
      o.page = value;
    else if (arg == "--bitbases")
      o.bitbases = to_number(argv[0], arg, value, 0, 6);
    else
      usage(argv[0], "unknown option " + arg);
  }
  if (o.engine.empty()) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    o.engine = ec ? std::string("orvo") : (self.parent_path() / "orvo").string();
  }
  return o;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (!std::filesystem::is_regular_file(options.page + "/index.html")) {
    std::cerr << argv[0] << ": no page in " << options.page << " (run orvo-web from the repository root)\n";
    return 1;
  }
  if (access(options.engine.c_str(), X_OK) != 0) {
    std::cerr << argv[0] << ": cannot run the engine " << options.engine << " (build it, or name it with --engine)\n";
    return 1;
  }
  try {
    match::init_rules(std::filesystem::is_directory(BB_Dir) ? options.bitbases : 0);
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }

  // The signals are taken by one thread of their own, which stops the server.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a page or an engine gone away is seen at the write

  web::Session session("exec " + shell_quote(options.engine) + " kiv");
  try {
    session.start();
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }
  web::Server server(session, options.page, options.host);
  const int port = server.bind(options.port);
  if (port <= 0) {
    std::cerr << argv[0] << ": cannot listen on " << options.host << " port " << options.port << "\n";
    session.stop();
    return 1;
  }
  std::thread([&server, signals] {
    int sig;
    sigwait(&signals, &sig);
    server.stop();
  }).detach();

  std::cout << "Orvo board: open http://" << options.host << ":" << port << "/ in a browser (Ctrl-C stops)"
            << std::endl;
  const bool served = server.run();
  session.stop();
  std::cout << "Orvo board stopped" << std::endl;
  return served ? 0 : 1;
}
