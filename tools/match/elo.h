// Match statistics: Elo difference with its 95% interval, and the
// sequential probability ratio test used to stop a match early.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace match {

struct Tally {
    int wins = 0; // from the first engine's point of view
    int losses = 0;
    int draws = 0;

    int games() const { return wins + losses + draws; }
    // Points per game in 0..1, a draw counting one half.
    double score() const { return games() == 0 ? 0.5 : (wins + 0.5 * draws) / games(); }
};

// Logistic Elo difference that gives the expected score s (0 < s < 1);
// plus or minus infinity at the ends.
inline double elo_from_score(double s) {
    if (s <= 0.0) return -std::numeric_limits<double>::infinity();
    if (s >= 1.0) return std::numeric_limits<double>::infinity();
    return -400.0 * std::log10(1.0 / s - 1.0);
}

// Expected score of a side that is `elo` points stronger.
inline double score_from_elo(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

// Variance of the points of one game around the mean score s.
inline double game_variance(const Tally &t) {
    if (t.games() == 0) return 0.0;
    const double s = t.score();
    return (t.wins * (1.0 - s) * (1.0 - s) + t.losses * s * s + t.draws * (0.5 - s) * (0.5 - s)) / t.games();
}

struct Elo_Estimate {
    double elo = 0.0;    // point estimate
    double margin = 0.0; // half width of the 95% interval, in Elo
};

// The interval is taken on the score (normal approximation of the mean
// of the game results) and mapped to Elo; its half width is half the
// distance between the mapped ends. An infinite end gives an infinite margin.
inline Elo_Estimate elo_estimate(const Tally &t) {
    Elo_Estimate e;
    if (t.games() == 0) return e;
    const double s = t.score();
    const double z95 = 1.959963984540054;
    const double d = z95 * std::sqrt(game_variance(t) / t.games());
    e.elo = elo_from_score(s);
    e.margin = (elo_from_score(s + d) - elo_from_score(s - d)) / 2.0;
    return e;
}

struct Sprt {
    double elo0 = 0.0, elo1 = 5.0;    // hypotheses H0 and H1 (logistic Elo)
    double alpha = 0.05, beta = 0.05; // error rates of accepting H1 and H0 wrongly

    double lower_bound() const { return std::log(beta / (1.0 - alpha)); }
    double upper_bound() const { return std::log((1.0 - beta) / alpha); }

    // Log-likelihood ratio of the results under H1 against H0. Each
    // hypothesis is the distribution of win, draw and loss with the observed
    // draw rate d and the expected score of its Elo: p(win) = s - d/2,
    // p(loss) = 1 - s - d/2. Draws then cancel out and
    // LLR = W ln(pw1 / pw0) + L ln(pl1 / pl0), exact for any number of games.
    // Zero without games, or when the draw rate leaves one hypothesis no room.
    double llr(const Tally &t) const {
        if (t.games() == 0) return 0.0;
        const double half_draws = 0.5 * t.draws / t.games();
        const double s0 = score_from_elo(elo0), s1 = score_from_elo(elo1);
        const double w0 = s0 - half_draws, w1 = s1 - half_draws;
        const double l0 = 1.0 - s0 - half_draws, l1 = 1.0 - s1 - half_draws;
        if (w0 <= 0.0 || w1 <= 0.0 || l0 <= 0.0 || l1 <= 0.0) return 0.0;
        return t.wins * std::log(w1 / w0) + t.losses * std::log(l1 / l0);
    }

    // The draw rate from which one hypothesis has no room left for wins or
    // losses (its p(win) or p(loss) above would be 0 or less): from there on
    // the LLR is 0 after every game and the test cannot decide. Bounds far
    // from 0 lower it, e.g. 80% for ELO0 = 40, ELO1 = 70.
    double draw_limit() const {
        const double s0 = score_from_elo(elo0), s1 = score_from_elo(elo1);
        return 2.0 * std::min({s0, 1.0 - s0, s1, 1.0 - s1});
    }
    // Whether the draw rate of the results still lets the test decide.
    bool can_decide(const Tally &t) const { return t.draws < draw_limit() * t.games() || t.games() == 0; }

    // +1 when H1 is accepted, -1 when H0 is accepted, 0 while undecided.
    int decision(const Tally &t) const {
        const double l = llr(t);
        if (l >= upper_bound()) return 1;
        if (l <= lower_bound()) return -1;
        return 0;
    }
};

} // namespace match
