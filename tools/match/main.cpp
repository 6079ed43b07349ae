// orvo-match: plays a match between two engines (kiv or DXP), prints the
// score with its Elo estimate after every game and writes the games as PDN.
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "elo.h"
#include "game.h"
#include "options.h"
#include "pdn.h"
#include "rules.h"

namespace match {

namespace {

std::string trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// One FEN per line; empty lines and lines starting with '#' are skipped.
std::vector<Game_Board> read_openings(const std::string &file) {
    std::vector<Game_Board> openings;
    if (file.empty()) {
        openings.emplace_back();
        return openings;
    }
    std::ifstream in(file);
    if (!in) throw std::invalid_argument("cannot open the openings file \"" + file + "\"");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        Game_Board b;
        if (!b.set_fen(line))
            throw std::invalid_argument(file + ":" + std::to_string(n) + ": bad FEN \"" + line + "\"");
        if (b.rules_verdict(nullptr) != 2)
            throw std::invalid_argument(file + ":" + std::to_string(n) + ": the game is already over in \"" +
                                        line + "\"");
        openings.push_back(b);
    }
    if (openings.empty()) throw std::invalid_argument("no positions in the openings file \"" + file + "\"");
    return openings;
}

std::string number(double x, const char *format) {
    if (std::isnan(x) || std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, x + 0.0); // + 0.0 turns -0 into 0
    return buf;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y.%m.%d", &tm);
    return buf;
}

const char *result_text(int r) { return r > 0 ? "2-0" : r < 0 ? "0-2" : "1-1"; }
// The result of a PDN result text, White's view; a draw for anything else.
int result_value(const std::string &text) { return text == "2-0" ? 1 : text == "0-2" ? -1 : 0; }

std::string duration_text(double seconds) {
    const long s = std::lround(seconds);
    char buf[32];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%ld h %02ld min", s / 3600, s / 60 % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld min %02ld s", s / 60, s % 60);
    return buf;
}

class Match {
  public:
    Match(const Options &o, std::vector<Game_Board> openings)
        : o_(o), openings_(std::move(openings)),
          games_(o.games > 0 ? o.games : 2 * static_cast<int>(openings_.size())), results_(games_, Not_Done) {
        if (o.resume) resume(o.pdn);
        if (!o.pdn.empty() && !o.score_only) {
            pdn_.open(o.pdn, o.resume ? std::ios::app : std::ios::trunc);
            if (!pdn_) throw std::invalid_argument("cannot write the PDN file \"" + o.pdn + "\"");
        }
    }

    void run() {
        const std::string &n1 = o_.engines[0].name;
        const std::string &n2 = o_.engines[1].name;
        const std::string tc1 = engine_tc(o_, 0).text(), tc2 = engine_tc(o_, 1).text();
        const std::string tc = tc1 == tc2 ? tc1 : tc1 + " vs " + tc2;
        std::printf("Match %s vs %s: %d games, %zu opening%s, %s, concurrency %d\n", n1.c_str(), n2.c_str(),
                    games_, openings_.size(), openings_.size() == 1 ? "" : "s", tc.c_str(), o_.concurrency);
        if (resumed_ > 0) {
            std::printf("Resumed %d game%s from %s\n", resumed_, resumed_ == 1 ? "" : "s", o_.pdn.c_str());
            print_progress();
            if (o_.sprt) {
                print_sprt();
                if (decided_at_ > 0) announce_decision();
            }
        }
        std::fflush(stdout);
        if (o_.score_only) {
            std::printf("Score only: no game played\n");
        } else {
            std::vector<std::thread> workers;
            for (int slot = 0; slot < std::min(o_.concurrency, games_); ++slot)
                workers.emplace_back([this, slot] { work(slot); });
            for (auto &t : workers)
                t.join();
        }

        const Elo_Estimate e = elo_estimate(tally_);
        std::printf("Finished %d game%s\n", tally_.games(), tally_.games() == 1 ? "" : "s");
        if (not_played_ > 0) {
            std::printf("Not played: %d game%s, left out of the score\n", not_played_, not_played_ == 1 ? "" : "s");
            for (const auto &[reason, count] : not_played_reasons_)
                std::printf("  %d x %s\n", count, reason.c_str());
        }
        if (o_.sprt) print_sprt();
        std::printf("Score of %s vs %s: %d - %d - %d [%.3f] Elo: %s +/- %s\n", n1.c_str(), n2.c_str(),
                    tally_.wins, tally_.losses, tally_.draws, tally_.score(), number(e.elo, "%.1f").c_str(),
                    number(e.margin, "%.1f").c_str());
        std::fflush(stdout);
    }

    // The match failed: no game could be played, or an engine never started.
    bool failed() const {
        return tally_.games() == 0 || (finished_ > resumed_ && (!ever_started_[0] || !ever_started_[1]));
    }

  private:
    // Counts the games of an earlier run of the same match from its PDN
    // file (none when the file does not exist yet): their rounds are done.
    // They are counted in the file's order, the order they ended in, so
    // that an SPRT that crossed a bound then stays decided there, whatever
    // the games still in flight at its stop did to the ratio after.
    void resume(const std::string &path) {
        std::ifstream in(path);
        if (!in) return;
        std::vector<Pdn_Game> games;
        try {
            games = pdn_read(in);
        } catch (const Pdn_Error &e) {
            throw std::invalid_argument("cannot resume from \"" + path + "\": " + e.what());
        }
        for (const Pdn_Game &p : games) {
            const std::string where = "cannot resume from \"" + path + "\": round \"" + p.tag("Round") + "\"";
            int round = 0;
            try {
                round = std::stoi(p.tag("Round"));
            } catch (const std::exception &) {
            }
            if (round < 1 || round > games_) throw std::invalid_argument(where + " is not one of this match");
            if (results_[round - 1] != Not_Done) throw std::invalid_argument(where + " is there twice");
            const bool first_white = round % 2 == 1;
            if (p.tag("White") != o_.engines[first_white ? 0 : 1].name ||
                p.tag("Black") != o_.engines[first_white ? 1 : 0].name)
                throw std::invalid_argument(where + " was played by other engines or colours");
            count(round - 1, first_white, result_value(p.result));
            ++resumed_;
        }
        finished_ = resumed_;
    }

    // Adds the result (White's view) of the game of round g + 1 to the
    // first engine's tally, and its pair once the other game of its opening
    // is in. The first crossing of an SPRT bound is kept.
    void count(int g, bool first_white, int result) {
        const int r1 = first_white ? result : -result;
        (r1 > 0 ? tally_.wins : r1 < 0 ? tally_.losses : tally_.draws) += 1;
        results_[g] = r1;
        const int other = g ^ 1;
        if (other >= games_ || results_[other] == Not_Done) return;
        pairs_.add(r1, results_[other]);
        if (o_.sprt && decided_at_ == 0) {
            decision_ = o_.sprt->decision(pairs_);
            if (decision_ != 0) {
                decided_at_ = tally_.games();
                decided_llr_ = o_.sprt->llr(pairs_);
            }
        }
    }

    void announce_decision() {
        stop_ = true;
        std::printf("SPRT: %s accepted at game %d (LLR %.3f), stopping\n", decision_ > 0 ? "H1" : "H0",
                    decided_at_, decided_llr_);
    }

    void work(int slot) {
        std::unique_ptr<Engine> e1 = make_engine(o_.engines[0], slot);
        std::unique_ptr<Engine> e2 = make_engine(o_.engines[1], slot);
        for (;;) {
            const int g = next_.fetch_add(1);
            if (g >= games_ || stop_) break;
            if (results_[g] != Not_Done) continue;
            // Each opening twice, the colours exchanged.
            const Game_Board &start = openings_[(g / 2) % openings_.size()];
            const bool first_white = g % 2 == 0;
            Engine *const by_side[2] = {first_white ? e1.get() : e2.get(), first_white ? e2.get() : e1.get()};
            const std::string names[2] = {o_.engines[first_white ? 0 : 1].name,
                                          o_.engines[first_white ? 1 : 0].name};
            const Time_Control tcs[2] = {engine_tc(o_, first_white ? 0 : 1), engine_tc(o_, first_white ? 1 : 0)};
            const std::string date = today();
            const Game_Outcome out = play_game(by_side, names, tcs, start, o_);
            record(g, names, start, date, out, first_white);
        }
        e1->shutdown();
        e2->shutdown();
    }

    void record(int g, const std::string names[2], const Game_Board &start, const std::string &date,
                const Game_Outcome &out, bool first_white) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        for (int side = 0; side < 2; ++side)
            ever_started_[first_white ? side : side ^ 1] |= out.started[side];
        if (!out.played) {
            // Not a result: the game never began.
            ++not_played_;
            ++not_played_reasons_[out.reason];
            std::printf("Game %d (%s vs %s): not played {%s}\n", g + 1, names[0].c_str(), names[1].c_str(),
                        out.reason.c_str());
            print_progress();
            std::fflush(stdout);
            return;
        }
        const bool undecided = decided_at_ == 0;
        count(g, first_white, out.result);

        if (pdn_.is_open()) {
            Pdn_Game p;
            p.tags = {{"Event", o_.event},
                      {"Site", o_.site},
                      {"Date", date},
                      {"Round", std::to_string(g + 1)},
                      {"White", names[0]},
                      {"Black", names[1]},
                      {"Result", result_text(out.result)},
                      {"GameType", "20"}};
            if (!start.is_standard_start()) p.tags.emplace_back("FEN", start.fen());
            p.moves = out.moves;
            p.comment = out.reason;
            p.result = result_text(out.result);
            pdn_write(pdn_, p);
            pdn_.flush();
        }

        std::printf("Game %d (%s vs %s): %s {%s}\n", g + 1, names[0].c_str(), names[1].c_str(),
                    result_text(out.result), out.reason.c_str());
        print_progress();
        if (o_.sprt) {
            print_sprt();
            if (undecided && decided_at_ > 0) announce_decision();
        }
        std::fflush(stdout);
    }

    // "Games 12: W 5 L 3 D 4, Elo ..., 12 of 100 done, 3 min 10 s left".
    void print_progress() const {
        const Elo_Estimate e = elo_estimate(tally_);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // The time left is estimated from the games of this run alone.
        const std::string left =
            finished_ > resumed_ ? duration_text(elapsed / (finished_ - resumed_) * (games_ - finished_)) + " left"
                                 : "time left not known yet";
        std::printf("Games %d: W %d L %d D %d, Elo %s +/- %s, %d of %d done, %s\n", tally_.games(), tally_.wins,
                    tally_.losses, tally_.draws, number(e.elo, "%.1f").c_str(), number(e.margin, "%.1f").c_str(),
                    finished_, games_, left.c_str());
    }

    // "SPRT (0, 10): LLR 0.512 (-2.944, 2.944), 40 pairs 0 3 31 5 1": the
    // ratio, its bounds and the pairs it counts by half points 0 to 4.
    void print_sprt() const {
        const Sprt &s = *o_.sprt;
        const int *n = pairs_.pairs;
        std::printf("SPRT (%g, %g): LLR %.3f (%.3f, %.3f), %d pair%s %d %d %d %d %d\n", s.elo0, s.elo1,
                    s.llr(pairs_), s.lower_bound(), s.upper_bound(), pairs_.count(),
                    pairs_.count() == 1 ? "" : "s", n[0], n[1], n[2], n[3], n[4]);
    }

    const Options &o_;
    const std::vector<Game_Board> openings_;
    const int games_;
    static constexpr int Not_Done = 2;
    std::vector<int> results_; // per round: the first engine's result (1, 0, -1), or Not_Done
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_; // guards tally_, the PDN file and the output
    Tally tally_;
    Pair_Tally pairs_;   // the rounds whose opening's two games are both in
    int decision_ = 0;   // of the SPRT: +1 H1, -1 H0, 0 none yet
    int decided_at_ = 0; // games counted when the SPRT crossed a bound; 0: not yet
    double decided_llr_ = 0.0;
    int finished_ = 0;   // games played or found unplayable
    int resumed_ = 0;    // games counted from the PDN file of an earlier run
    int not_played_ = 0; // games that never began
    std::map<std::string, int> not_played_reasons_;
    bool ever_started_[2] = {false, false}; // per engine: it took a game at least once
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::ofstream pdn_;
};

} // namespace

} // namespace match

int main(int argc, char **argv) {
    using namespace match;
    std::signal(SIGPIPE, SIG_IGN);
    kill_children_on_signals();
    CLI::App app;
    Options options;
    std::vector<std::string> engines;
    describe_options(app, options, engines);
    CLI11_PARSE(app, argc, argv);
    try {
        finish_options(options, engines);
        init_rules(options.bitbases);
        Match m(options, read_openings(options.openings));
        m.run();
        return m.failed() ? 1 : 0;
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "orvo-match: %s\n", e.what());
        return 1;
    }
}
