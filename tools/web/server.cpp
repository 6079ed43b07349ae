#include "server.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace web {

namespace {

const char* const Token_Header = "X-Orvo-Token";

void answer_text(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

std::string content_type(const std::string& name) {
  const std::string ext = std::filesystem::path(name).extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  return "";
}

// A file name of the page's own folder: letters, digits, '_' and '-', then
// one '.' and the extension.
bool is_plain_name(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos || dot + 1 == name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = name[i];
    if (i != dot && !std::isalnum(c) && !(i < dot && (c == '_' || c == '-'))) return false;
  }
  return true;
}

Json body_json(const httplib::Request& req) {
  if (req.body.empty()) return Json::object();
  Json body = Json::parse(req.body);
  if (!body.is_object()) throw Refused(400, "bad request: a JSON object is expected");
  return body;
}

}  // namespace

Server::Server(Session& session, std::string page_dir, std::string host)
    : session_(session), page_dir_(std::move(page_dir)), host_(std::move(host)) {
  routes();
}

int Server::bind(int port) {
  port_ = port == 0 ? http_.bind_to_any_port(host_) : (http_.bind_to_port(host_, port) ? port : -1);
  return port_;
}

bool Server::run() {
  const bool served = http_.listen_after_bind();
  ran_ = true;
  return served;
}

// A stop that comes before the server has started listening would be lost,
// so it waits for that start (or for the end of a run that failed).
void Server::stop() {
  closing_ = true;
  while (!http_.is_running() && !ran_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  http_.stop();
}

// The Host must name this server by the address it listens on, 127.0.0.1 or
// localhost (a foreign name means a page of another site reached us through
// its own DNS name); an Origin, which browsers send with every command and
// every cross-site request, must be this same server.
bool Server::trusted(const httplib::Request& req) const {
  const std::string port = ":" + std::to_string(port_);
  const std::string host = req.get_header_value("Host");
  if (host != host_ + port && host != "127.0.0.1" + port && host != "localhost" + port) return false;
  return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + host;
}

void Server::serve_file(const httplib::Request& req, httplib::Response& res) const {
  std::string name = req.path.substr(1);  // the path arrives with its %-escapes decoded
  if (name.empty()) name = "index.html";
  if (name.find("..") != std::string::npos || name.find('\\') != std::string::npos)
    return answer_text(res, 400, "bad path: outside the page's folder");
  const std::string type = content_type(name);
  std::ifstream in(page_dir_ + "/" + name, std::ios::binary);
  if (!is_plain_name(name) || type.empty() || !in) return answer_text(res, 404, "not found");
  std::ostringstream data;
  data << in.rdbuf();
  res.set_content(data.str(), type.c_str());
}

// The page's event stream: the whole state, sent again at every change, and
// a comment every second that shows when the page has gone. The page that
// opened it owns the engine until it closes.
void Server::events(const httplib::Request& req, httplib::Response& res) {
  const std::string token = req.get_param_value("token");
  session_.check_owner(token);
  auto seen = std::make_shared<std::uint64_t>(0);
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, seen](size_t, httplib::DataSink& sink) {
        const std::uint64_t now = session_.wait_change(*seen, std::chrono::milliseconds(1000));
        if (closing_) return false;
        std::string data = ": waiting\n\n";
        if (now != *seen) {
          *seen = now;
          data = "data: " + session_.state().dump() + "\n\n";
        }
        return sink.write(data.data(), data.size());
      },
      [this, token](bool) { session_.release(token); });
}

void Server::routes() {
  http_.new_task_queue = [] { return new httplib::ThreadPool(16); };
  http_.set_keep_alive_timeout(2);
  http_.set_payload_max_length(1 << 20);
  http_.set_default_headers({
      // Nothing is loaded from anywhere but this server.
      {"Content-Security-Policy", "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  });
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (trusted(req)) return httplib::Server::HandlerResponse::Unhandled;
    answer_text(res, 403, "refused: this server answers only its own page");
    return httplib::Server::HandlerResponse::Handled;
  });
  http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const Refused& e) {
      answer_text(res, e.status, e.what());
    } catch (const Json::exception& e) {
      answer_text(res, 400, std::string("bad request: ") + e.what());
    } catch (const std::exception& e) {
      answer_text(res, 500, std::string("internal error: ") + e.what());
    }
  });

  // A command of the owning page: run it and answer with the new state.
  auto command = [this](const std::string& path, std::function<void(const Json&)> run) {
    http_.Post(path, [this, run](const httplib::Request& req, httplib::Response& res) {
      session_.check_owner(req.get_header_value(Token_Header));
      run(body_json(req));
      res.set_content(session_.state().dump(), "application/json");
    });
  };
  command("/api/move", [this](const Json& b) { session_.move(b.at("move").get<std::string>()); });
  command("/api/new", [this](const Json& b) { session_.new_game(b.value("fen", std::string())); });
  command("/api/back", [this](const Json&) { session_.back(); });
  command("/api/forward", [this](const Json&) { session_.forward(); });
  command("/api/goto", [this](const Json& b) { session_.go_to(b.at("ply").get<int>()); });
  command("/api/players", [this](const Json& b) {
    session_.set_players(b.at("white").get<std::string>(), b.at("black").get<std::string>());
  });
  command("/api/time", [this](const Json& b) {
    const std::string mode = b.at("mode").get<std::string>();
    if (mode == "move")
      session_.set_time_per_move(b.at("seconds").get<double>());
    else if (mode == "clock")
      session_.set_clock(b.at("minutes").get<double>(), b.at("increment").get<double>());
    else
      throw Refused(400, "time mode is \"move\" or \"clock\"");
  });
  command("/api/go", [this](const Json&) { session_.engine_move(); });
  command("/api/stop", [this](const Json&) { session_.stop_search(); });
  command("/api/analyse", [this](const Json& b) { session_.set_analyse(b.at("on").get<bool>()); });

  http_.Post("/api/pdn", [this](const httplib::Request& req, httplib::Response& res) {
    session_.check_owner(req.get_header_value(Token_Header));
    session_.load_pdn(req.body);
    res.set_content(session_.state().dump(), "application/json");
  });
  http_.Get("/api/pdn", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"orvo-game.pdn\"");
    res.set_content(session_.pdn(), "application/x-pdn; charset=utf-8");
  });
  http_.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(session_.state().dump(), "application/json");
  });
  http_.Post("/api/claim", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(Json{{"token", session_.claim()}}.dump(), "application/json");
  });
  // Sent by the page as it closes (as a beacon, so the token comes as the body).
  http_.Post("/api/release", [this](const httplib::Request& req, httplib::Response& res) {
    session_.release(req.has_header(Token_Header) ? req.get_header_value(Token_Header) : req.body);
    res.status = 204;
  });
  http_.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
  http_.Get("/api/.*", [](const httplib::Request&, httplib::Response& res) { answer_text(res, 404, "no such command"); });
  http_.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) { serve_file(req, res); });
}

}  // namespace web
