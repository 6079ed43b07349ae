// Elo estimate, its 95% interval and the SPRT log-likelihood ratio against
// values worked out by hand. The estimate's formulas:
//   s = (W + D/2) / N, Elo(s) = -400 log10(1/s - 1),
//   var = (W (1-s)^2 + L s^2 + D (1/2-s)^2) / N, d = 1.96 sqrt(var / N),
//   margin = (Elo(s + d) - Elo(s - d)) / 2.
#include <cmath>
#include <gtest/gtest.h>

#include "../../tools/match/elo.h"

using match::elo_estimate;
using match::Pair_Tally;
using match::Sprt;
using match::Tally;

TEST(Elo, HandComputedCases) {
    struct Case {
        Tally t;
        double elo, margin;
    };
    const Case cases[] = {
        // s = 0.7, var = 0.16: Elo(0.7) = 147.19, ends Elo(0.9479) = 504.0 and Elo(0.4521) = -33.4.
        {{6, 2, 2}, 147.1907, 268.7163},
        // s = 0.5, var = 1/6: symmetric interval, Elo(0.6461) = 104.56.
        {{10, 10, 10}, 0.0, 104.5579},
        // s = 0.375, var = 0.234375.
        {{3, 5, 0}, -88.7395, 355.0924},
        // Only draws: no spread at all.
        {{0, 0, 4}, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        const auto e = elo_estimate(c.t);
        EXPECT_NEAR(e.elo, c.elo, 1e-3) << c.t.wins << "-" << c.t.losses << "-" << c.t.draws;
        EXPECT_NEAR(e.margin, c.margin, 1e-3) << c.t.wins << "-" << c.t.losses << "-" << c.t.draws;
    }
}

TEST(Elo, ClearScoresAndNoGames) {
    EXPECT_TRUE(std::isinf(elo_estimate({5, 0, 0}).elo));
    EXPECT_GT(elo_estimate({5, 0, 0}).elo, 0);
    EXPECT_LT(elo_estimate({0, 5, 0}).elo, 0);
    const auto none = elo_estimate({0, 0, 0});
    EXPECT_EQ(none.elo, 0.0);
    EXPECT_EQ(none.margin, 0.0);
    // Exchanging wins and losses mirrors the estimate.
    EXPECT_NEAR(elo_estimate({2, 6, 2}).elo, -elo_estimate({6, 2, 2}).elo, 1e-9);
}

// The ratio over game pairs. Each hypothesis takes the most likely
// distribution of the pair score x (0, 1/4, ..., 1) with its mean s; its
// log-likelihood less that of the observed frequencies is -D(t) at the
// maximum t of D(t) = sum n ln(1 + t (x - s)). Worked out by hand:
// - no pair scored 1 and the slope of D is negative at t = -1/(1 - s): the
//   maximum is there and each pair adds ln((1 - x) / (1 - s)) to D;
//   symmetrically, no pair scored 0 and t = 1/s: each adds ln(x / s);
// - only the scores 0 and 1: the binomial, LLR = n1 ln(s1/s0) + n0 ln((1-s1)/(1-s0));
// - at s = 1/2 a tally symmetric about 1/2 has t = 0 and D = 0.
// With 0, 10: s0 = 1/2, s1 = 0.514387, c = ln(0.5 / (1 - s1)) = 0.0291965.
TEST(Sprt, PairRatioAgainstHandComputedCases) {
    Sprt s;
    s.elo0 = 0;
    s.elo1 = 10;
    s.alpha = s.beta = 0.05;
    EXPECT_NEAR(s.upper_bound(), std::log(19.0), 1e-12);
    EXPECT_NEAR(s.lower_bound(), -std::log(19.0), 1e-12);
    auto tally = [](int ll, int ld, int dd, int wd, int ww) { return Pair_Tally{{ll, ld, dd, wd, ww}}; };
    struct Case {
        Pair_Tally t;
        double llr;
        int decision;
    };
    const Case cases[] = {
        {tally(0, 0, 0, 0, 0), 0.0, 0},
        // All draws: H0 has D = 0, H1 adds c per pair. 101 pairs decide: a +10
        // engine wins often enough that 202 games without a win are unlikely.
        {tally(0, 0, 100, 0, 0), -2.919647, 0},
        {tally(0, 0, 101, 0, 0), -2.948843, -1},
        // One loss among 67 draws weighs as one more drawn pair: -34 c.
        {tally(0, 1, 33, 0, 0), -0.992680, 0},
        // A win and a loss among 66 draws: H0 symmetric, H1 at its bound:
        // -(34 ln(1 / (1 - s1)) + 32 ln(1/2) + ln(3/4 * 1/4)).
        {tally(0, 1, 32, 1, 0), -0.704998, 0},
        // Clear wins, a win and a draw each pair: n ln(2 s1), H1 from 104 pairs.
        {tally(0, 0, 0, 103, 0), 2.921920, 0},
        {tally(0, 0, 0, 104, 0), 2.950289, 1},
        // Clear losses, a loss and a draw each pair: n ln(2 (1 - s1)) = -n c.
        {tally(0, 101, 0, 0, 0), -2.948843, -1},
        // Only double wins and double losses: the binomial.
        {tally(40, 0, 0, 0, 60), 0.534231, 0},
        {tally(400, 0, 0, 0, 600), 5.342309, 1},
    };
    for (const auto &c : cases) {
        const int *n = c.t.pairs;
        SCOPED_TRACE(::testing::Message()
                     << n[0] << " " << n[1] << " " << n[2] << " " << n[3] << " " << n[4]);
        EXPECT_NEAR(s.llr(c.t), c.llr, 1e-5);
        EXPECT_EQ(s.decision(c.t), c.decision);
    }
}

// Bounds far from 0 leave both hypotheses room at any draw rate: with
// 40, 70 all-drawn pairs lie below both expected scores, each adds
// ln((1 - s1) / (1 - s0)) = -0.0998946, and 30 of them accept H0.
TEST(Sprt, FarBoundsDecideAtAnyDrawRate) {
    Sprt far;
    far.elo0 = 40;
    far.elo1 = 70;
    EXPECT_NEAR(far.llr(Pair_Tally{{0, 0, 29, 0, 0}}), -2.896945, 1e-5);
    EXPECT_EQ(far.decision(Pair_Tally{{0, 0, 29, 0, 0}}), 0);
    EXPECT_EQ(far.decision(Pair_Tally{{0, 0, 30, 0, 0}}), -1);
}
