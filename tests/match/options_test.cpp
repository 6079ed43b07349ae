// The runner's command-line readers: time controls and engine descriptions.
#include <gtest/gtest.h>

#include "../../tools/match/options.cpp"

using match::parse_engine_spec;
using match::parse_time_control;

TEST(Options, TimeControls) {
    struct Case {
        const char *text;
        int moves;
        double base, inc;
    };
    // Without a slash the move count is 0, and without a plus the increment is 0: "3.5" gives 0
    // moves, base 3.5, inc 0. Writing the zero out, as in "0/10+0.1", is accepted too.
    const Case cases[] = {
        {"40/60+0.5", 40, 60, 0.5}, {"60+1", 0, 60, 1},       {"40/120", 40, 120, 0},
        {"3.5", 0, 3.5, 0},         {"0/10+0.1", 0, 10, 0.1},
    };
    for (const auto &c : cases) {
        const auto tc = parse_time_control(c.text);
        EXPECT_EQ(tc.moves, c.moves) << c.text;
        EXPECT_DOUBLE_EQ(tc.base, c.base) << c.text;
        EXPECT_DOUBLE_EQ(tc.inc, c.inc) << c.text;
        EXPECT_FALSE(tc.fixed());
    }
    // A slash or plus needs a number on both sides, the move count must be whole, and nothing may
    // trail the last number. A lone "0" and negative values are refused as well.
    for (const char *bad : {"", "40/", "/60", "x/60", "60+", "60+-1", "0", "-5", "40.5/60", "60s"})
        EXPECT_THROW(parse_time_control(bad), std::invalid_argument) << bad;
}

TEST(Options, EngineDescriptions) {
    const auto kiv = parse_engine_spec("name=New,cmd=./orvo kiv --x=1,2,dir=/tmp/a,depth=6,set.threads=2");
    EXPECT_EQ(kiv.name, "New");
    EXPECT_EQ(kiv.cmd, "./orvo kiv --x=1,2"); // a comma that starts no field stays in the command
    EXPECT_EQ(kiv.dir, "/tmp/a");
    EXPECT_EQ(kiv.depth, 6);
    // Stops the test here if the list is empty, since the next lines index its first element.
    ASSERT_EQ(kiv.sets.size(), 1u);
    EXPECT_EQ(kiv.sets[0].first, "threads");
    EXPECT_EQ(kiv.sets[0].second, "2");
    EXPECT_FALSE(kiv.dxp());
    EXPECT_FALSE(kiv.tc); // the match's time control

    const auto own = parse_engine_spec("name=Slow,cmd=./orvo kiv,tc=0/12+0.2");
    EXPECT_EQ(own.cmd, "./orvo kiv");
    ASSERT_TRUE(own.tc);
    EXPECT_EQ(own.tc->text(), "0/12+0.2");

    const auto dxp = parse_engine_spec("name=Peer,dxp=127.0.0.1:27531");
    EXPECT_TRUE(dxp.dxp());
    EXPECT_EQ(dxp.host, "127.0.0.1");
    EXPECT_EQ(dxp.port, 27531);
    EXPECT_TRUE(dxp.cmd.empty());
    // text() writes a zero increment out, so "40/120" comes back as "40/120+0".
    EXPECT_EQ(parse_engine_spec("name=Peer,dxp=127.0.0.1:27531,tc=40/120").tc->text(), "40/120+0");

    // A name and one of cmd or dxp are required, and ports 0 and 70000 fall outside 1 to 65535. A
    // dxp engine may carry its own tc, as above, but not a depth.
    for (const char *bad : {"cmd=x", "name=A", "name=A,dxp=127.0.0.1", "name=A,dxp=h:0", "name=A,dxp=h:70000",
                            "name=A,cmd=x,depth=0", "name=A,cmd=x,speed=3", "name=A,cmd=x,tc=",
                            "name=A,cmd=x,tc=3+x", "name=A,cmd=x,tc=0/0", "name=A\"B,cmd=x",
                            "name=A,dxp=127.0.0.1:5,depth=3"})
        EXPECT_THROW(parse_engine_spec(bad), std::invalid_argument) << bad;
}
