// orvo-openings: writes the match openings, one FEN per line: every
// distinct position after the first PLIES plies from the start (default 4,
// two moves of each side) that a fixed-depth search by the engine scores
// within MARGIN hundredths of a man of equality. The lines come in a
// shuffled order fixed by the seed, so that the first openings of a file
// already differ in their first moves. Searches with the weights of --eval
// (default data/eval) and writes the file --out names; progress goes to
// standard error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/settings.h"
#include "board/gen.h"
#include "board/pos.h"
#include "board/text.h"
#include "eval/weights.h"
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
    std::string eval = "data/eval";
    std::string out;
};

void describe(CLI::App &app, Config &c) {
    app.description("Writes match openings: the positions a few plies from the start that a fixed-depth search "
                    "scores as balanced, in a shuffled order.");
    app.option_defaults()->always_capture_default();
    app.add_option("--plies", c.plies, "plies from the start position")->check(CLI::Range(1, 8));
    app.add_option("--depth", c.depth, "search depth of each position")->check(CLI::Range(1, 30));
    app.add_option("--margin", c.margin, "largest score kept, hundredths of a man either way")
        ->check(CLI::Range(0, 1800));
    app.add_option("--seed", c.seed, "seed of the shuffled order")->check(CLI::Range(0, 1 << 30));
    app.add_option("--eval", c.eval, "evaluation weights the search uses")->check(CLI::ExistingFile);
    app.add_option("--out", c.out, "file to write (the shipped one is data/openings)")->required();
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
    CLI::App app;
    Config config;
    describe(app, config);
    CLI11_PARSE(app, argc, argv);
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
    try {
        load_weights(config.eval);
    } catch (const Weights_Error &e) {
        std::fprintf(stderr, "orvo-openings: %s\n", e.what());
        return 1;
    }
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
