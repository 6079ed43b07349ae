/*
 * Turns the command line into an Options value, refusing bad text with std::invalid_argument.
 * describe_options binds the options to the caller's Options, CLI11 then parses into it, and
 * finish_options must run last: it turns the collected --engine texts into the two specs and
 * checks what spans options. The readers of engine specs, time controls and SPRT settings share
 * strict number and split helpers. Each runs twice on an option's text, first as a validator that
 * keeps only the error message, then to produce the value.
 */
#include "options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace match {

namespace {

// The one way out for bad input. The validators in describe_options and the handler in main catch
// exactly this exception type, so another type would get past both.
[[noreturn]] void fail(const std::string &msg) { throw std::invalid_argument(msg); }

double to_number(const std::string &text, const std::string &what) {
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    // stod stops at the first character it can't use, so "10x" gives used = 2 against a size of 3
    // and is refused. It also accepts "inf" and "nan", which isfinite turns away. Empty text
    // throws and arrives here with used = 0.
    if (used == 0 || used != text.size() || !std::isfinite(v))
        fail("bad number for " + what + ": \"" + text + "\"");
    return v;
}

// Reads through a double, so "4e1" counts as 40 while "40.5" is refused. The range test comes
// before the cast, which therefore can't overflow an int.
int to_count(const std::string &text, const std::string &what, int min, int max) {
    const double v = to_number(text, what);
    if (v != std::floor(v) || v < min || v > max)
        fail(what + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ": \"" + text + "\"");
    return static_cast<int>(v);
}

// Keeps empty parts: "a,,b" gives three, "a," gives two and empty text gives one, so the result is
// never empty. parse_sprt relies on this to notice a stray comma by the count.
std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(sep, start);
        parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return parts;
        start = p + 1;
    }
}

// A part that starts a field: a lower-case word (letters, digits, '.',
// '_', '-', starting with a letter) and "=".
bool is_field(const std::string &part) {
    const size_t eq = part.find('=');
    // The casts here and below matter: islower and isdigit are undefined for a negative char,
    // which a non-ASCII byte can be.
    if (eq == std::string::npos || eq == 0 || !std::islower(static_cast<unsigned char>(part[0])))
        return false;
    for (size_t i = 0; i < eq; ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (!std::islower(c) && !std::isdigit(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

} // namespace

// Gives a form that parse_time_control reads back when clocks are used: the defaults print as
// "0/60+1", where 0 moves means one period for the whole game. describe_options shows it as the
// default of --tc.
std::string Time_Control::text() const {
    char buf[64];
    if (fixed())
        std::snprintf(buf, sizeof buf, "movetime %g", movetime);
    else
        std::snprintf(buf, sizeof buf, "%d/%g+%g", moves, base, inc);
    return buf;
}

Engine_Spec parse_engine_spec(const std::string &text) {
    // Fields are separated by commas; a part that does not start a field
    // belongs to the previous value, so commands may contain commas.
    std::vector<std::string> fields;
    // For "name=A,cmd=run 1,2,depth=5" the part "2" is no field, so it rejoins its command as
    // "cmd=run 1,2". A comma followed by something like "x=1" does start a field, and is refused
    // below as an unknown key. The first part is taken whatever it looks like, so that back()
    // always has an element.
    for (const auto &part : split(text, ',')) {
        if (is_field(part) || fields.empty())
            fields.push_back(part);
        else
            fields.back() += "," + part;
    }
    Engine_Spec e;
    for (const auto &f : fields) {
        // Only the first "=" separates, so a value may hold more of them. A repeated key
        // overwrites the earlier value, except set., whose entries pile up in the order given.
        const size_t eq = f.find('=');
        if (eq == std::string::npos) fail("bad engine field \"" + f + "\" in \"" + text + "\"");
        const std::string key = f.substr(0, eq), value = f.substr(eq + 1);
        if (key == "name")
            e.name = value;
        else if (key == "cmd")
            e.cmd = value;
        else if (key == "dir")
            e.dir = value;
        else if (key == "depth")
            e.depth = to_count(value, "depth", 1, 99);
        else if (key == "tc")
            e.tc = parse_time_control(value);
        else if (key.rfind("set.", 0) == 0 && key.size() > 4)
            e.sets.emplace_back(key.substr(4), value);
        else if (key == "dxp") {
            // The port must be at least 1, since dxp() tells the two kinds of engine apart by port
            // > 0.
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) fail("dxp wants HOST:PORT, not \"" + value + "\"");
            e.host = value.substr(0, colon);
            e.port = to_count(value.substr(colon + 1), "DXP port", 1, 65535);
        } else
            fail("unknown engine field \"" + key + "\" in \"" + text + "\"");
    }
    if (e.name.empty()) fail("engine without a name: \"" + text + "\"");
    // The name ends up between quotes in the White and Black tags of the PDN file, and a resumed
    // match compares it with them.
    if (e.name.find_first_of("\"\\") != std::string::npos)
        fail("engine name may not contain quotes: " + e.name);
    if (!e.dxp() && e.cmd.empty()) fail("engine " + e.name + " needs cmd=COMMAND (kiv) or dxp=HOST:PORT");
    if (e.dxp() && (e.depth > 0 || !e.sets.empty()))
        fail("depth= and set. apply to kiv engines only (" + e.name + ")");
    return e;
}

Time_Control parse_time_control(const std::string &text) {
    Time_Control tc;
    std::string rest = text;
    // The slash is cut off before the plus is looked for: "40/60+0.5" gives moves 40 and leaves
    // "60+0.5", which gives inc 0.5 and base 60.
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        tc.moves = to_count(rest.substr(0, slash), "moves of the time control", 0, 999);
        rest = rest.substr(slash + 1);
    }
    const size_t plus = rest.find('+');
    // The struct's default increment is 1 second; without this reset a plain "60" would get it
    // too.
    tc.inc = 0.0;
    if (plus != std::string::npos) {
        tc.inc = to_number(rest.substr(plus + 1), "increment");
        rest = rest.substr(0, plus);
    }
    tc.base = to_number(rest, "base time");
    if (tc.base <= 0.0 || tc.inc < 0.0)
        fail("time control needs a base time above 0 and an increment of 0 or more");
    return tc;
}

Sprt parse_sprt(const std::string &text) {
    const auto p = split(text, ',');
    if (p.size() != 4) fail("wants ELO0,ELO1,ALPHA,BETA");
    Sprt s;
    s.elo0 = to_number(p[0], "ELO0");
    s.elo1 = to_number(p[1], "ELO1");
    s.alpha = to_number(p[2], "ALPHA");
    s.beta = to_number(p[3], "BETA");
    if (s.elo1 <= s.elo0) fail("needs ELO0 < ELO1");
    // Far beyond this the expected scores round to 0 or 1.
    if (s.elo0 < -1000 || s.elo1 > 1000) fail("needs ELO0 and ELO1 within -1000 to 1000");
    // With both below 0.5 their sum stays under 1, which the usual bounds of a sequential test
    // need to keep the lower one below the upper.
    if (!(s.alpha > 0 && s.alpha < 0.5 && s.beta > 0 && s.beta < 0.5)) fail("needs 0 < ALPHA, BETA < 0.5");
    return s;
}

void describe_options(CLI::App &app, Options &o, std::vector<std::string> &engines) {
    app.description("Plays a match between two engines (kiv or DXP) and prints the score with its Elo estimate.");
    // Has to precede the add_option calls, as options copy these defaults when they are added. The
    // help then shows the initial values of Options.
    app.option_defaults()->always_capture_default();
    // A value checked by one of the readers above: its message becomes the option's error.
    auto reads = [](auto reader) {
        // CLI11 takes an empty string as a pass and anything else as the error. The reader's
        // result is dropped here.
        return CLI::Validator(
            [reader](std::string &text) {
                try {
                    reader(text);
                } catch (const std::invalid_argument &e) {
                    return std::string(e.what());
                }
                return std::string();
            },
            "");
    };
    app.add_option("--engine", engines,
                   "an engine, twice: name=NAME,cmd=COMMAND[,dir=DIR][,depth=N][,set.SETTING=VALUE] (kiv) or "
                   "name=NAME,dxp=HOST:PORT[,cmd=COMMAND,dir=DIR]; either with [,tc=TIME_CONTROL], its own "
                   "time control in the form of --tc")
        ->required()
        ->default_str("")
        ->check(reads(parse_engine_spec));
    app.add_option("--openings", o.openings, "file of FEN lines, each played twice with colours exchanged; "
                                             "none: the standard start position");
    app.add_option("--games", o.games, "games to play; 0: twice the number of openings")
        ->check(CLI::Range(0, 1000000));
    // The callback writes through a reference to `o`, so `o` must still exist when the app parses.
    // It replaces the whole Time_Control, movetime included, which is why --movetime excludes this
    // option.
    auto *tc = app.add_option_function<std::string>(
                      "--tc", [&o](const std::string &text) { o.tc = parse_time_control(text); },
                      "time control MOVES/SECONDS+INC, SECONDS+INC, MOVES/SECONDS or SECONDS")
                   ->default_str(o.tc.text())
                   ->check(reads(parse_time_control));
    app.add_option("--movetime", o.tc.movetime, "fixed seconds per move instead of clocks")
        ->check(CLI::PositiveNumber)
        ->excludes(tc);
    app.add_option("--concurrency", o.concurrency, "games played at once")->check(CLI::Range(1, 64));
    auto *pdn = app.add_option("--pdn", o.pdn, "file the games are written to as PDN; none: not written");
    auto *resume =
        app.add_flag(
               "--resume", o.resume,
               "count the games already in the --pdn file, play only the rounds it lacks and append them")
            ->needs(pdn);
    app.add_flag(
           "--score-only", o.score_only,
           "with --resume: print the score and the SPRT of the games in the --pdn file, in their order, "
           "and play none")
        ->needs(resume);
    app.add_option_function<std::string>(
           "--sprt", [&o](const std::string &text) { o.sprt = parse_sprt(text); },
           "sequential test ELO0,ELO1,ALPHA,BETA over the game pairs: stops when the log-likelihood ratio "
           "leaves its bounds")
        ->check(reads(parse_sprt));
    app.add_option("--max-moves", o.max_moves, "moves per side after which a game is adjudicated")
        ->check(CLI::Range(1, 500));
    app.add_option("--dxp-moves", o.dxp_moves,
                   "moves a DXP game request announces for its time; 0: the time control's moves per period, "
                   "or 75 when it has none")
        ->check(CLI::Range(0, 999));
    app.add_option("--bitbases", o.bitbases, "largest piece count adjudicated with data/bb/; 0: none")
        ->check(CLI::Range(0, 6));
    app.add_flag_callback(
        "--no-time-loss", [&o] { o.time_loss = false; }, "an engine over its time is not scored as lost");
    app.add_option("--margin", o.margin, "seconds a move may exceed the clock before it is late")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--hang", o.hang, "with --no-time-loss: seconds past the clock before an engine counts as hung")
        ->check(CLI::PositiveNumber);
    app.add_option("--init-timeout", o.init_timeout, "seconds an engine may take to start and load")
        ->check(CLI::PositiveNumber);
    app.add_option("--event", o.event, "PDN Event tag");
    app.add_option("--site", o.site, "PDN Site tag");
}

// Returns a reference into `o`, valid only as long as `o` lives and the engine's tc is not
// reassigned.
const Time_Control &engine_tc(const Options &o, int i) { return o.engines[i].tc ? *o.engines[i].tc : o.tc; }

// An explicit --dxp-moves wins, then the moves per period: "40/60" announces 40, while "60+1" or a
// fixed move time announces 75.
int announced_moves(const Options &o, const Time_Control &tc) {
    if (o.dxp_moves > 0) return o.dxp_moves;
    return !tc.fixed() && tc.moves > 0 ? tc.moves : 75;
}

void finish_options(Options &o, const std::vector<std::string> &engines) {
    if (engines.size() != 2) fail("--engine: give exactly two --engine options");
    for (int i = 0; i < 2; ++i)
        o.engines[i] = parse_engine_spec(engines[i]);
    // Names are what tells the engines apart when a resumed match checks who had which colour.
    if (o.engines[0].name == o.engines[1].name) fail("--engine: the two engines need different names");
    // Game slot i uses port + i, so the last slot needs port + concurrency - 1: from port 65530, 6
    // games at once end at 65535 and pass, 7 do not.
    for (const auto &e : o.engines)
        if (e.dxp() && e.port + o.concurrency - 1 > 65535)
            fail("--concurrency: DXP ports of " + e.name + " run past 65535");
}

} // namespace match
