// Elo estimate, its 95% interval and the SPRT log-likelihood ratio against
// values worked out by hand from the formulas:
//   s = (W + D/2) / N, Elo(s) = -400 log10(1/s - 1),
//   var = (W (1-s)^2 + L s^2 + D (1/2-s)^2) / N, d = 1.96 sqrt(var / N),
//   margin = (Elo(s + d) - Elo(s - d)) / 2.
#include <cmath>
#include <gtest/gtest.h>

#include "../../tools/match/elo.h"

using match::elo_estimate;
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

TEST(Sprt, LogLikelihoodRatioAndDecision) {
    Sprt s;
    s.elo0 = 0;
    s.elo1 = 10;
    s.alpha = s.beta = 0.05;
    // s0 = 0.5, s1 = 1 / (1 + 10^(-10/400)) = 0.514387. With 6-2-2 the draw
    // rate is 0.2: pw0 = pl0 = 0.4, pw1 = 0.414387, pl1 = 0.385613, so
    // LLR = 6 ln(0.414387 / 0.4) + 2 ln(0.385613 / 0.4) = 0.138756.
    EXPECT_NEAR(s.llr({6, 2, 2}), 0.138756, 1e-5);
    // Without draws: 4 ln(0.514387 / 0.5) = 0.113473.
    EXPECT_NEAR(s.llr({4, 0, 0}), 0.113473, 1e-5);
    EXPECT_NEAR(s.upper_bound(), std::log(19.0), 1e-12);
    EXPECT_NEAR(s.lower_bound(), -std::log(19.0), 1e-12);
    EXPECT_EQ(s.decision({6, 2, 2}), 0);
    // The ratio grows with the number of games at the same score:
    // 600-200-200 gives 13.876, 200-600-200 gives -14.911.
    EXPECT_EQ(s.decision({600, 200, 200}), 1);
    EXPECT_EQ(s.decision({200, 600, 200}), -1);
    EXPECT_EQ(s.llr({0, 0, 0}), 0.0);
    EXPECT_EQ(s.llr({0, 0, 9}), 0.0);
}

// Bounds far from 0 leave the win-draw-loss model no room at a high draw
// rate: with 40, 70 a draw rate from 2 (1 - s(70)) = 0.801206 on gives H1 no
// losses, the ratio stays 0 whatever the wins, and the test cannot decide.
TEST(Sprt, DrawLimitBeyondWhichTheTestCannotDecide) {
    Sprt far;
    far.elo0 = 40;
    far.elo1 = 70;
    EXPECT_NEAR(far.draw_limit(), 0.801206, 1e-5);
    const Tally stuck{8, 0, 92}, below{15, 5, 80};
    EXPECT_FALSE(far.can_decide(stuck));
    EXPECT_EQ(far.llr(stuck), 0.0);
    EXPECT_TRUE(far.can_decide(below));
    EXPECT_NE(far.llr(below), 0.0);
    EXPECT_TRUE(far.can_decide({0, 0, 0}));

    // Near 0 the same results still count: 2 (1 - s(10)) = 0.971226.
    Sprt near;
    near.elo0 = 0;
    near.elo1 = 10;
    EXPECT_NEAR(near.draw_limit(), 0.971226, 1e-5);
    EXPECT_TRUE(near.can_decide(stuck));
    EXPECT_GT(near.llr(stuck), 0.0);
    EXPECT_FALSE(near.can_decide({0, 0, 9}));
}
