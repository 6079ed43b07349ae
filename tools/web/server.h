// The board's HTTP side: the page's files from one folder, the JSON commands
// under /api/, and the event stream of the game's state. Requests whose Host
// or Origin names another site are refused, so that no other web site can
// drive the engine through the person's browser.
#pragma once

#include <atomic>
#include <httplib.h>
#include <string>

#include "session.h"

namespace web {

class Server {
 public:
  // `page_dir` holds the page's files; `host` is the address to listen on.
  Server(Session& session, std::string page_dir, std::string host);

  // Binds to `port` (0: a free one); returns the port, or -1 on failure.
  int bind(int port);
  // Serves until stop(); returns false if serving failed.
  bool run();
  void stop();

 private:
  void routes();
  bool trusted(const httplib::Request& req) const;
  void serve_file(const httplib::Request& req, httplib::Response& res) const;
  void events(const httplib::Request& req, httplib::Response& res);

  Session& session_;
  const std::string page_dir_;
  const std::string host_;
  int port_ = 0;
  httplib::Server http_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> ran_{false};  // run() has returned
};

}  // namespace web
