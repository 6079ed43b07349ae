// PDN writing and reading on their own: tags, move numbers, comments, results.
#include <gtest/gtest.h>
#include <sstream>

#include "../../tools/match/pdn.h"

using match::Pdn_Game;

TEST(Pdn, WrittenGamesReadBack) {
    Pdn_Game a;
    a.tags = {
        {"Event", "Test \"quoted\""}, {"White", "A"}, {"Black", "B"}, {"Result", "2-0"}, {"GameType", "20"}};
    // 41 plies end on White's 21st move, and at about six characters each they cannot fit on one
    // 80-column line. The moves need not be playable, as they are compared only as text.
    for (int i = 0; i < 41; ++i)
        a.moves.push_back(i % 2 ? "19-23" : "32x23");
    a.comment = "B lost on time";
    a.result = "2-0";
    Pdn_Game b;
    // The FEN gives Black the first move, so numbering must open with "1..." and White's reply
    // starts move 2.
    b.tags = {{"FEN", "B:W31-50:B1-20"}, {"Result", "1-1"}};
    b.moves = {"20-25", "31-26", "25-30"};
    b.result = "1-1";

    std::stringstream text;
    match::pdn_write(text, a);
    match::pdn_write(text, b);
    const std::string s = text.str();
    EXPECT_NE(s.find("[Event \"Test \\\"quoted\\\"\"]\n"), std::string::npos);
    EXPECT_NE(s.find("1. 32x23 19-23 2. 32x23"), std::string::npos);
    EXPECT_NE(s.find("1... 20-25 2. 31-26 25-30 1-1"), std::string::npos);
    // Measures each line without its newline.
    for (size_t start = 0, end; (end = s.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u);

    // str() above only copied the buffer, so reading still starts at the first game.
    const auto games = match::pdn_read(text);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].tags, a.tags);
    EXPECT_EQ(games[0].moves, a.moves);
    EXPECT_EQ(games[0].comment, a.comment);
    EXPECT_EQ(games[0].result, "2-0");
    EXPECT_TRUE(games[1].black_starts());
    EXPECT_EQ(games[1].moves, b.moves);
    EXPECT_EQ(games[1].result, "1-1");
}

TEST(Pdn, MalformedTextIsRejected) {
    // In order: no closing result, an unquoted tag value, an unclosed comment, and tags with no
    // result after them.
    for (const char *bad :
         {"[Event \"x\"]\n1. 32-28", "[Event x]\n*", "1. 32-28 {no end 2-0", "[White \"A\"]"}) {
        std::istringstream in(bad);
        EXPECT_THROW(match::pdn_read(in), match::Pdn_Error) << bad;
    }
    std::istringstream empty("  \n");
    EXPECT_TRUE(match::pdn_read(empty).empty());
}
