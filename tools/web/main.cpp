// orvo-web: a draughts board in the browser. Starts `orvo kiv` as a child
// process, serves the page on 127.0.0.1 and prints the address to open;
// Ctrl-C (or SIGTERM) stops the server and the engine.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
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

void describe(CLI::App& app, Options& o) {
  app.description("A draughts board in the browser, played against orvo kiv. Run it from the repository root.");
  app.option_defaults()->always_capture_default();
  app.add_option("--port", o.port, "port to listen on (0: a free one)")->check(CLI::Range(0, 65535));
  app.add_option("--host", o.host, "address to listen on (127.0.0.1: this machine only)");
  app.add_option("--engine", o.engine, "the orvo program, run as \"PROGRAM kiv\" (default: orvo beside orvo-web)");
  app.add_option("--page", o.page, "folder of the page's files");
  app.add_option("--bitbases", o.bitbases, "pieces up to which the board states bitbase results (0: none)")
      ->check(CLI::Range(0, 6));
}

// The orvo beside this program, where the build puts both.
std::string default_engine() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("orvo") : (self.parent_path() / "orvo").string();
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app;
  describe(app, options);
  CLI11_PARSE(app, argc, argv);
  if (options.engine.empty()) options.engine = default_engine();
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
