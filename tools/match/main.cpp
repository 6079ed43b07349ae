// orvo-match: plays a match between two engines (kiv or DXP), prints the
// score with its Elo estimate after every game and writes the games as PDN.
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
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

class Match {
  public:
    Match(const Options &o, std::vector<Game_Board> openings)
        : o_(o), openings_(std::move(openings)),
          games_(o.games > 0 ? o.games : 2 * static_cast<int>(openings_.size())) {
        if (!o.pdn.empty()) {
            pdn_.open(o.pdn);
            if (!pdn_) throw std::invalid_argument("cannot write the PDN file \"" + o.pdn + "\"");
        }
    }

    void run() {
        const std::string &n1 = o_.engines[0].name;
        const std::string &n2 = o_.engines[1].name;
        std::printf("Match %s vs %s: %d games, %zu opening%s, %s, concurrency %d\n", n1.c_str(), n2.c_str(),
                    games_, openings_.size(), openings_.size() == 1 ? "" : "s", o_.tc.text().c_str(),
                    o_.concurrency);
        std::fflush(stdout);
        std::vector<std::thread> workers;
        for (int slot = 0; slot < std::min(o_.concurrency, games_); ++slot)
            workers.emplace_back([this, slot] { work(slot); });
        for (auto &t : workers)
            t.join();

        const Elo_Estimate e = elo_estimate(tally_);
        std::printf("Finished %d game%s\n", tally_.games(), tally_.games() == 1 ? "" : "s");
        if (o_.sprt) print_sprt();
        std::printf("Score of %s vs %s: %d - %d - %d [%.3f] Elo: %s +/- %s\n", n1.c_str(), n2.c_str(),
                    tally_.wins, tally_.losses, tally_.draws, tally_.score(), number(e.elo, "%.1f").c_str(),
                    number(e.margin, "%.1f").c_str());
        std::fflush(stdout);
    }

  private:
    void work(int slot) {
        std::unique_ptr<Engine> e1 = make_engine(o_.engines[0], slot);
        std::unique_ptr<Engine> e2 = make_engine(o_.engines[1], slot);
        for (;;) {
            const int g = next_.fetch_add(1);
            if (g >= games_ || stop_) break;
            // Each opening twice, the colours exchanged.
            const Game_Board &start = openings_[(g / 2) % openings_.size()];
            const bool first_white = g % 2 == 0;
            Engine *const by_side[2] = {first_white ? e1.get() : e2.get(), first_white ? e2.get() : e1.get()};
            const std::string names[2] = {o_.engines[first_white ? 0 : 1].name,
                                          o_.engines[first_white ? 1 : 0].name};
            const std::string date = today();
            const Game_Outcome out = play_game(by_side, names, start, o_);
            record(g, names, start, date, out, first_white);
        }
        e1->shutdown();
        e2->shutdown();
    }

    void record(int g, const std::string names[2], const Game_Board &start, const std::string &date,
                const Game_Outcome &out, bool first_white) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int r1 = first_white ? out.result : -out.result;
        (r1 > 0 ? tally_.wins : r1 < 0 ? tally_.losses : tally_.draws) += 1;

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

        const Elo_Estimate e = elo_estimate(tally_);
        std::printf("Game %d (%s vs %s): %s {%s}\n", g + 1, names[0].c_str(), names[1].c_str(),
                    result_text(out.result), out.reason.c_str());
        std::printf("Games %d: W %d L %d D %d, Elo %s +/- %s\n", tally_.games(), tally_.wins, tally_.losses,
                    tally_.draws, number(e.elo, "%.1f").c_str(), number(e.margin, "%.1f").c_str());
        if (o_.sprt) {
            print_sprt();
            const int d = o_.sprt->decision(tally_);
            if (d != 0 && !stop_) {
                stop_ = true;
                std::printf("SPRT: %s accepted, stopping\n", d > 0 ? "H1" : "H0");
            }
        }
        std::fflush(stdout);
    }

    void print_sprt() const {
        const Sprt &s = *o_.sprt;
        std::printf("SPRT (%g, %g): LLR %.3f (%.3f, %.3f)\n", s.elo0, s.elo1, s.llr(tally_), s.lower_bound(),
                    s.upper_bound());
    }

    const Options &o_;
    const std::vector<Game_Board> openings_;
    const int games_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_; // guards tally_, the PDN file and the output
    Tally tally_;
    std::ofstream pdn_;
};

} // namespace

} // namespace match

int main(int argc, char **argv) {
    using namespace match;
    std::signal(SIGPIPE, SIG_IGN);
    kill_children_on_signals();
    Options options;
    try {
        options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "orvo-match: %s\n%s", e.what(), usage_text().c_str());
        return 1;
    }
    try {
        init_rules(options.bitbases);
        Match m(options, read_openings(options.openings));
        m.run();
    } catch (const std::invalid_argument &e) {
        std::fprintf(stderr, "orvo-match: %s\n", e.what());
        return 1;
    }
    return 0;
}
