// An engine run as a child process and driven over the kiv protocol: "kiv"
// and "init" once per process; per game "new", "pos" and an optional
// "depth"; per turn "level" (or "time") and "go", answered by "move". Every
// move played is passed on with "move", so the engine keeps the game's
// history for its repetition test.
#include <cmath>
#include <sstream>

#include "engine.h"

namespace match {

namespace {

std::string first_word(const std::string &line, std::string *rest = nullptr) {
    std::istringstream in(line);
    std::string w;
    in >> w;
    if (rest) {
        std::string r;
        in >> r;
        *rest = r;
    }
    return w;
}

long long millis(double seconds) { return std::max(1LL, std::llround(seconds * 1000.0)); }

class Kiv_Engine : public Engine {
  public:
    explicit Kiv_Engine(const Engine_Spec &spec) : spec_(spec) {}
    ~Kiv_Engine() override { shutdown(); }

    bool new_game(const Game_Setup &setup, Clock::time_point deadline, std::string &error) override {
        if (!ready_) {
            if (!proc_.start(spec_.cmd, spec_.dir, true, error)) return false;
            if (!send("kiv", error) || !expect("wait", deadline, error)) return false;
            for (const auto &[name, value] : spec_.sets)
                if (!send("set " + name + " " + value, error)) return false;
            if (!send("init", error) || !expect("ready", deadline, error)) return false;
            ready_ = true;
        }
        if (!send("new", error) || !send("pos " + setup.start->kiv_string(), error)) return false;
        if (spec_.depth > 0 && !send("depth " + std::to_string(spec_.depth), error)) return false;
        // The "pong" shows that everything before it was taken without complaint.
        return send("ping", error) && expect("pong", deadline, error);
    }

    Turn_Reply think(const Game_Board &board, const Turn_Clock &clock, Clock::time_point deadline) override {
        Turn_Reply r;
        std::string limit = clock.fixed ? "time " + std::to_string(millis(clock.time))
                                        : "level " + std::to_string(clock.moves_left) + " " +
                                              std::to_string(millis(clock.time)) + " " +
                                              std::to_string(std::llround(clock.inc * 1000.0));
        if (!proc_.write_line(limit) || !proc_.write_line("go")) {
            r.kind = Turn_Reply::Kind::Crashed;
            return r;
        }
        for (;;) {
            std::string line;
            switch (proc_.read_line(line, deadline)) {
            case Child_Process::Read::Timeout:
                r.kind = Turn_Reply::Kind::Timeout;
                return r;
            case Child_Process::Read::Closed:
                r.kind = Turn_Reply::Kind::Crashed;
                return r;
            case Child_Process::Read::Line:
                break;
            }
            std::string arg;
            const std::string word = first_word(line, &arg);
            if (word == "error") {
                r.kind = Turn_Reply::Kind::Protocol;
                r.text = line;
                return r;
            }
            if (word != "move") continue; // search lines and anything else
            r.text = arg;
            r.kind = reply_kind(board.parse(arg, r.move));
            if (r.kind == Turn_Reply::Kind::Unreadable) r.text = line;
            return r;
        }
    }

    void move_played(const Game_Board &, uint64_t move, double, bool) override {
        // A write to an engine that has gone is noticed at its next turn.
        proc_.write_line("move " + Game_Board::full_text(move));
    }

    void game_over(int, Ending) override {}

    void reset() override {
        proc_.stop();
        ready_ = false;
    }

    void shutdown() override {
        if (proc_.running()) {
            proc_.write_line("quit");
            proc_.finish(std::chrono::milliseconds(2000));
        }
        ready_ = false;
    }

  private:
    bool send(const std::string &line, std::string &error) {
        if (proc_.write_line(line)) return true;
        error = "engine went away (writing \"" + line + "\")";
        return false;
    }

    // Reads lines until one whose first word is `word`; a line starting with
    // "error" is a failure.
    bool expect(const std::string &word, Clock::time_point deadline, std::string &error) {
        for (;;) {
            std::string line;
            switch (proc_.read_line(line, deadline)) {
            case Child_Process::Read::Timeout:
                error = "no \"" + word + "\" in time";
                return false;
            case Child_Process::Read::Closed:
                error = "engine exited while waiting for \"" + word + "\"";
                return false;
            case Child_Process::Read::Line:
                break;
            }
            const std::string w = first_word(line);
            if (w == word) return true;
            if (w == "error") {
                error = "engine answered \"" + line + "\"";
                return false;
            }
        }
    }

    Engine_Spec spec_;
    Child_Process proc_;
    bool ready_ = false;
};

} // namespace

std::unique_ptr<Engine> make_kiv_engine(const Engine_Spec &spec) {
    return std::make_unique<Kiv_Engine>(spec);
}

} // namespace match
