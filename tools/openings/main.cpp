// orvo-openings: writes the match openings, one FEN per line: every
// distinct position after the first PLIES plies from the start (default 4,
// two moves of each side) that a fixed-depth search by the engine scores
// within MARGIN hundredths of a man of equality. The lines come in a
// shuffled order fixed by the seed, so that the first openings of a file
// already differ in their first moves. Reads data/eval from the working
// directory and writes data/openings there unless --out names another file;
// progress goes to standard error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/settings.h"
#include "board/gen.h"
#include "board/pos.h"
#include "board/text.h"
#include "eval/eval.h"
#include "front/engine.h"
#include "search/driver.h"
#include "search/records.h"
#include "search/tt.h"

namespace {

struct Config {
    int plies = 4;
    int depth = 8;
    int margin = 25;
    unsigned seed = 1;
    std::string out = "data/openings";
};

[[noreturn]] void usage(const char *why) {
    std::fprintf(stderr,
                 "orvo-openings: %s\nusage: orvo-openings [--plies N] [--depth D] [--margin SCORE] [--seed "
                 "S] [--out FILE]\n",
                 why);
    std::exit(1);
}

int number(const char *text, int min, int max) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < min || v > max) usage("bad number");
    return static_cast<int>(v);
}

Config parse(int argc, char **argv) {
    Config c;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) usage(("missing value for " + a).c_str());
        const char *v = argv[++i];
        if (a == "--plies")
            c.plies = number(v, 1, 8);
        else if (a == "--depth")
            c.depth = number(v, 1, 30);
        else if (a == "--margin")
            c.margin = number(v, 0, 1800);
        else if (a == "--seed")
            c.seed = static_cast<unsigned>(number(v, 0, 1 << 30));
        else if (a == "--out")
            c.out = v;
        else
            usage(("unknown option " + a).c_str());
    }
    return c;
}

// Every distinct position `plies` plies from `pos` in which the game goes on.
void collect(const Pos &pos, int plies, std::set<std::uint64_t> &seen, std::vector<Board> &out) {
    if (pos.is_over()) return;
    if (plies == 0) {
        if (seen.insert(pos.key).second) out.push_back(pos);
        return;
    }
    List list;
    gen_moves(list, pos);
    for (int i = 0; i < list.size(); ++i) {
        Pos child;
        child.init(pos.after(list.move(i)));
        collect(child, plies - 1, seen, out);
    }
}

} // namespace

int main(int argc, char **argv) {
    const Config config = parse(argc, argv);
    std::ofstream out(config.out);
    if (!out) {
        std::fprintf(stderr, "orvo-openings: cannot write \"%s\"\n", config.out.c_str());
        return 1;
    }
    build_tables();
    settings::set("book", "false");
    settings::set("bb-size", "0");
    settings::set("tt-size", "20");
    settings::update();
    eval_init();
    tt.set_size();

    Pos start;
    start.init_fen(Start_FEN);
    std::set<std::uint64_t> seen;
    std::vector<Board> candidates;
    collect(start, config.plies, seen, candidates);

    std::vector<std::string> kept;
    for (size_t i = 0; i < candidates.size(); ++i) {
        Pos pos;
        pos.init(candidates[i]);
        search_input.init();
        search_input.move = false; // search even a forced move, for its score
        search_input.book = false;
        search_input.depth = config.depth;
        search_input.output = Print_None;
        search(pos);
        if (std::abs(search_output.score) <= config.margin) kept.push_back(fen_write(pos));
        if ((i + 1) % 200 == 0 || i + 1 == candidates.size())
            std::fprintf(stderr, "searched %zu of %zu positions, kept %zu\n", i + 1, candidates.size(),
                         kept.size());
    }
    std::mt19937 random(config.seed);
    std::shuffle(kept.begin(), kept.end(), random);
    for (const auto &fen : kept)
        out << fen << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "orvo-openings: cannot write \"%s\"\n", config.out.c_str());
        return 1;
    }
    std::fprintf(stderr, "wrote %zu openings to %s\n", kept.size(), config.out.c_str());
    return 0;
}
