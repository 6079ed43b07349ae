#include "options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace match {

namespace {

[[noreturn]] void fail(const std::string &msg) { throw std::invalid_argument(msg); }

double to_number(const std::string &text, const std::string &what) {
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(v))
        fail("bad number for " + what + ": \"" + text + "\"");
    return v;
}

int to_count(const std::string &text, const std::string &what, int min, int max) {
    const double v = to_number(text, what);
    if (v != std::floor(v) || v < min || v > max)
        fail(what + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ": \"" + text + "\"");
    return static_cast<int>(v);
}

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
    if (eq == std::string::npos || eq == 0 || !std::islower(static_cast<unsigned char>(part[0])))
        return false;
    for (size_t i = 0; i < eq; ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (!std::islower(c) && !std::isdigit(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

} // namespace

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
    for (const auto &part : split(text, ',')) {
        if (is_field(part) || fields.empty())
            fields.push_back(part);
        else
            fields.back() += "," + part;
    }
    Engine_Spec e;
    for (const auto &f : fields) {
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
        else if (key.rfind("set.", 0) == 0 && key.size() > 4)
            e.sets.emplace_back(key.substr(4), value);
        else if (key == "dxp") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) fail("dxp wants HOST:PORT, not \"" + value + "\"");
            e.host = value.substr(0, colon);
            e.port = to_count(value.substr(colon + 1), "DXP port", 1, 65535);
        } else
            fail("unknown engine field \"" + key + "\" in \"" + text + "\"");
    }
    if (e.name.empty()) fail("engine without a name: \"" + text + "\"");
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
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        tc.moves = to_count(rest.substr(0, slash), "moves of the time control", 0, 999);
        rest = rest.substr(slash + 1);
    }
    const size_t plus = rest.find('+');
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

std::string usage_text() {
    return "usage: orvo-match --engine name=NAME,cmd=COMMAND[,dir=DIR][,depth=N][,set.SETTING=VALUE]\n"
           "                  --engine name=NAME,dxp=HOST:PORT[,cmd=COMMAND][,dir=DIR]\n"
           "                  [--openings FILE] [--games N] [--tc MOVES/SECONDS+INC | --movetime SECONDS]\n"
           "                  [--concurrency K] [--pdn FILE] [--sprt ELO0,ELO1,ALPHA,BETA]\n"
           "                  [--max-moves N] [--bitbases PIECES] [--no-time-loss] [--margin SECONDS]\n"
           "                  [--hang SECONDS] [--init-timeout SECONDS] [--event TEXT] [--site TEXT]\n";
}

Options parse_options(const std::vector<std::string> &args) {
    Options o;
    int engines = 0;
    bool have_tc = false, have_movetime = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size()) fail(a + " needs a value");
            return args[++i];
        };
        if (a == "--engine") {
            if (engines == 2) fail("give exactly two --engine options");
            o.engines[engines++] = parse_engine_spec(value());
        } else if (a == "--openings")
            o.openings = value();
        else if (a == "--games")
            o.games = to_count(value(), "--games", 1, 1000000);
        else if (a == "--tc") {
            o.tc = parse_time_control(value());
            have_tc = true;
        } else if (a == "--movetime") {
            o.tc.movetime = to_number(value(), "--movetime");
            if (o.tc.movetime <= 0) fail("--movetime must be above 0");
            have_movetime = true;
        } else if (a == "--concurrency")
            o.concurrency = to_count(value(), "--concurrency", 1, 64);
        else if (a == "--pdn")
            o.pdn = value();
        else if (a == "--sprt") {
            const auto p = split(value(), ',');
            if (p.size() != 4) fail("--sprt wants ELO0,ELO1,ALPHA,BETA");
            Sprt s;
            s.elo0 = to_number(p[0], "ELO0");
            s.elo1 = to_number(p[1], "ELO1");
            s.alpha = to_number(p[2], "ALPHA");
            s.beta = to_number(p[3], "BETA");
            if (s.elo1 <= s.elo0) fail("--sprt needs ELO0 < ELO1");
            if (!(s.alpha > 0 && s.alpha < 0.5 && s.beta > 0 && s.beta < 0.5))
                fail("--sprt needs 0 < ALPHA, BETA < 0.5");
            o.sprt = s;
        } else if (a == "--max-moves")
            o.max_moves = to_count(value(), "--max-moves", 1, 500);
        else if (a == "--bitbases")
            o.bitbases = to_count(value(), "--bitbases", 0, 6);
        else if (a == "--no-time-loss")
            o.time_loss = false;
        else if (a == "--margin") {
            o.margin = to_number(value(), "--margin");
            if (o.margin < 0) fail("--margin must be 0 or more");
        } else if (a == "--hang") {
            o.hang = to_number(value(), "--hang");
            if (o.hang <= 0) fail("--hang must be above 0");
        } else if (a == "--init-timeout") {
            o.init_timeout = to_number(value(), "--init-timeout");
            if (o.init_timeout <= 0) fail("--init-timeout must be above 0");
        } else if (a == "--event")
            o.event = value();
        else if (a == "--site")
            o.site = value();
        else
            fail("unknown option \"" + a + "\"");
    }
    if (engines != 2) fail("give exactly two --engine options");
    if (o.engines[0].name == o.engines[1].name) fail("the two engines need different names");
    if (have_tc && have_movetime) fail("give --tc or --movetime, not both");
    for (const auto &e : o.engines)
        if (e.dxp() && e.port + o.concurrency - 1 > 65535) fail("DXP ports of " + e.name + " run past 65535");
    return o;
}

} // namespace match
