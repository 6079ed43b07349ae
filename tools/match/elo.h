// Match statistics: Elo difference with its 95% interval, and the
// sequential probability ratio test used to stop a match early.
#pragma once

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

// Results of game pairs: one opening played twice, colours exchanged.
// pairs[k] counts the pairs in which the first engine took k half points
// of the two games' four (0: two losses, 2: two draws or a win and a loss,
// 4: two wins).
struct Pair_Tally {
    int pairs[5] = {};

    int count() const { return pairs[0] + pairs[1] + pairs[2] + pairs[3] + pairs[4]; }
    // Adds a pair from its two results (1 win, 0 draw, -1 loss).
    void add(int first, int second) { ++pairs[first + second + 2]; }
};

// The log-likelihood of the pairs under the most likely distribution of the
// pair score (k/4 for k half points) whose mean is s, less that under the
// observed frequencies (so 0 or less). The most likely distribution is
// p_k = f_k / (1 + t (k/4 - s)) with f_k the observed frequencies and t the
// maximum of the concave D(t) = sum n_k ln(1 + t (k/4 - s)), whose negative
// is the value. t is bounded by keeping the weight of the scores 0 and 1
// at 0 or more; at a bound the score never seen there takes the mass the
// others leave. This makes the value finite for any counts, all draws too.
inline double pair_log_likelihood(const Pair_Tally &t, double s) {
    if (t.count() == 0) return 0.0;
    auto excess = [s](int k) { return k / 4.0 - s; };
    // D'(t): decreasing in t.
    auto slope = [&](double theta) {
        double sum = 0.0;
        for (int k = 0; k < 5; ++k)
            if (t.pairs[k] > 0) sum += t.pairs[k] * excess(k) / (1.0 + theta * excess(k));
        return sum;
    };
    double lo = -1.0 / (1.0 - s), hi = 1.0 / s, theta;
    if (t.pairs[4] == 0 && slope(lo) <= 0.0)
        theta = lo;
    else if (t.pairs[0] == 0 && slope(hi) >= 0.0)
        theta = hi;
    else {
        // The maximum is inside: bisect to the zero of D'.
        for (int i = 0; i < 200 && lo < hi; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi) break;
            (slope(mid) > 0.0 ? lo : hi) = mid;
        }
        theta = 0.5 * (lo + hi);
    }
    double d = 0.0;
    for (int k = 0; k < 5; ++k)
        if (t.pairs[k] > 0) d += t.pairs[k] * std::log1p(theta * excess(k));
    return -d;
}

struct Sprt {
    double elo0 = 0.0, elo1 = 5.0;    // hypotheses H0 and H1 (logistic Elo)
    double alpha = 0.05, beta = 0.05; // error rates of accepting H1 and H0 wrongly

    double lower_bound() const { return std::log(beta / (1.0 - alpha)); }
    double upper_bound() const { return std::log((1.0 - beta) / alpha); }

    // Generalised log-likelihood ratio of the game pairs under H1 against
    // H0: each hypothesis takes the most likely distribution of the pair
    // score whose mean is its expected score (see pair_log_likelihood).
    // Neither the draw rate nor the spread is fixed in advance, so a high
    // draw rate leaves both hypotheses room, and one decisive game among
    // many draws weighs little. Pairs rather than games: the two games of
    // an opening are not independent (an opening that favours one colour).
    double llr(const Pair_Tally &t) const {
        return pair_log_likelihood(t, score_from_elo(elo1)) - pair_log_likelihood(t, score_from_elo(elo0));
    }

    // +1 when H1 is accepted, -1 when H0 is accepted, 0 while undecided.
    int decision(const Pair_Tally &t) const {
        const double l = llr(t);
        if (l >= upper_bound()) return 1;
        if (l <= lower_bound()) return -1;
        return 0;
    }
};

} // namespace match
