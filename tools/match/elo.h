// Match statistics: Elo difference with its 95% interval, and the
// sequential probability ratio test used to stop a match early.
#pragma once

#include <cmath>
#include <limits>

namespace match {

struct Tally {
  int wins = 0;    // from the first engine's point of view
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
inline double game_variance(const Tally& t) {
  if (t.games() == 0) return 0.0;
  const double s = t.score();
  return (t.wins * (1.0 - s) * (1.0 - s) + t.losses * s * s + t.draws * (0.5 - s) * (0.5 - s)) / t.games();
}

struct Elo_Estimate {
  double elo = 0.0;     // point estimate
  double margin = 0.0;  // half width of the 95% interval, in Elo
};

// The interval is taken on the score (normal approximation of the mean
// of the game results) and mapped to Elo; its half width is half the
// distance between the mapped ends. An infinite end gives an infinite margin.
inline Elo_Estimate elo_estimate(const Tally& t) {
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
  double alpha = 0.05, beta = 0.05;  // error rates of accepting H1 and H0 wrongly

  double lower_bound() const { return std::log(beta / (1.0 - alpha)); }
  double upper_bound() const { return std::log((1.0 - beta) / alpha); }

  // Generalised SPRT with the trinomial results approximated by a normal
  // distribution of the mean score: LLR = (s1 - s0) (2 s - s0 - s1) / (2 var / N).
  // Zero while the results carry no information (no games, or no variance).
  double llr(const Tally& t) const {
    const double var = game_variance(t);
    if (t.games() == 0 || var <= 0.0) return 0.0;
    const double s0 = score_from_elo(elo0), s1 = score_from_elo(elo1);
    return (s1 - s0) * (2.0 * t.score() - s0 - s1) / (2.0 * var / t.games());
  }

  // +1 when H1 is accepted, -1 when H0 is accepted, 0 while undecided.
  int decision(const Tally& t) const {
    const double l = llr(t);
    if (l >= upper_bound()) return 1;
    if (l <= lower_bound()) return -1;
    return 0;
  }
};

}  // namespace match
