// Game records in Portable Draughts Notation: a tag section of
// [Name "value"] lines, then the move text with move numbers, an optional
// {comment} and the result ("2-0", "1-1", "0-2" or "*").
#pragma once

#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace match {

struct Pdn_Game {
    std::vector<std::pair<std::string, std::string>> tags; // in the order written
    std::vector<std::string> moves;                        // one text per ply
    std::string comment;                                   // why the game ended; may be empty
    std::string result = "*";

    std::string tag(const std::string &name) const {
        for (const auto &[n, v] : tags)
            if (n == name) return v;
        return "";
    }
    // The side to move first is Black only when a FEN tag says so.
    bool black_starts() const { return tag("FEN").rfind("B", 0) == 0; }
};

class Pdn_Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline std::string pdn_escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Writes one game, its move text wrapped at about 80 columns, then an empty line.
inline void pdn_write(std::ostream &out, const Pdn_Game &g) {
    for (const auto &[n, v] : g.tags)
        out << '[' << n << " \"" << pdn_escape(v) << "\"]\n";
    out << '\n';
    std::vector<std::string> words;
    const int first = g.black_starts() ? 1 : 0;
    for (size_t i = 0; i < g.moves.size(); ++i) {
        const size_t ply = i + first;
        std::string w;
        if (ply % 2 == 0)
            w = std::to_string(ply / 2 + 1) + ". ";
        else if (i == 0)
            w = std::to_string(ply / 2 + 1) + "... ";
        words.push_back(w + g.moves[i]);
    }
    if (!g.comment.empty()) {
        std::string c = g.comment;
        for (char &ch : c)
            if (ch == '}') ch = ')';
        words.push_back("{" + c + "}");
    }
    words.push_back(g.result);
    size_t col = 0;
    for (const auto &w : words) {
        if (col > 0 && col + 1 + w.size() > 80) {
            out << '\n';
            col = 0;
        }
        if (col > 0) {
            out << ' ';
            ++col;
        }
        out << w;
        col += w.size();
    }
    out << "\n\n";
}

inline bool pdn_is_result(const std::string &w) { return w == "2-0" || w == "0-2" || w == "1-1" || w == "*"; }

// Reads every game of a PDN text; throws Pdn_Error on malformed text
// (a broken tag, an unclosed comment, a game without a result).
inline std::vector<Pdn_Game> pdn_read(std::istream &in) {
    std::vector<Pdn_Game> games;
    Pdn_Game g;
    bool open = false; // a game has been started and not yet ended by its result
    char c;
    while (in.get(c)) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == '[') {
            std::string line;
            std::getline(in, line);
            const size_t sp = line.find(' ');
            const size_t q1 = line.find('"');
            const size_t end = line.rfind("\"]");
            if (sp == std::string::npos || q1 == std::string::npos || end == std::string::npos || end <= q1)
                throw Pdn_Error("malformed tag: [" + line);
            std::string value;
            for (size_t i = q1 + 1; i < end; ++i) {
                if (line[i] == '\\' && i + 1 < end) ++i;
                value += line[i];
            }
            g.tags.emplace_back(line.substr(0, sp), value);
            open = true;
        } else if (c == '{') {
            std::string text;
            while (in.get(c) && c != '}')
                text += c;
            if (c != '}') throw Pdn_Error("unclosed comment");
            g.comment = text;
            open = true;
        } else {
            std::string w(1, c);
            while (in.get(c) && !std::isspace(static_cast<unsigned char>(c)))
                w += c;
            open = true;
            if (pdn_is_result(w)) {
                g.result = w;
                games.push_back(std::move(g));
                g = Pdn_Game();
                open = false;
                continue;
            }
            // Drop a leading move number ("12." or "12...") glued to the move or standing alone.
            size_t i = 0;
            while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i])))
                ++i;
            if (i > 0 && i < w.size() && w[i] == '.') {
                while (i < w.size() && w[i] == '.')
                    ++i;
                w = w.substr(i);
            }
            if (!w.empty()) g.moves.push_back(w);
        }
    }
    if (open) throw Pdn_Error("game without a result");
    return games;
}

} // namespace match
