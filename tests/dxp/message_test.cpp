/*
 * Exercises dxp_parse, which turns a text into a DXP_Message, and dxp_format, which writes one
 * back. The first letter of a text picks the type, and most fields after it sit at fixed widths
 * with no separators, so the tests compare against literal strings. One struct serves all the
 * types, which is why the writing test fills a single object step by step and formats it as one
 * type after another. Texts that break the layout must raise Bad_Input, and values that cannot be
 * written Bad_Output. The last test feeds written messages back to the parser.
 */
#include "dxp/message.h"

#include <gtest/gtest.h>

#include "board/text.h"

namespace {

const std::string Name32 = "  Foo                           ";  // two spaces, Foo, 27 spaces
// The colour letter W and then 50 squares, 51 characters in all; substr(1) gives the board alone.
const std::string Start = "Wzzzzzzzzzzzzzzzzzzzzeeeeeeeeeewwwwwwwwwwwwwwwwwwww";

TEST(DXPMessage, MalformedTextsAreRejected) {
  // Stops just before the start character, at 42 characters. Adding "A" would make it valid, so
  // the entries built on it fail only for what follows.
  const std::string request = "R01" + Name32 + "Z005075";
  const std::string rejected[] = {
      "",                                  // empty
      "X",                                 // unknown type
      "K", "K00",                          // short, trailing character
      request,                             // no start character
      request + "AX",                      // trailing character
      request + "C",                       // start neither A nor B
      request + "B" + Start.substr(0, 50), // board one square short
      request + "B" + Start + "e",         // board one square long
      "A" + Name32,                        // no acceptance code
      "A" + Name32 + "00",
      "M001232280",                        // count field cut short
      "M00123228021",                      // announces 2 captures, lists one
      "M0012322801230",                    // one capture and a stray digit
      "M0012xx2800",                       // a square that holds no number
      "M0012005000", "M0012325100",        // squares outside 1..50
      "M001232282101020304050607080910111213141516171819202122",  // 21 captures
      "M0012322800 ",
      "E1", "E100",
      "B003", "B003W0",
      "Kx0",
  };
  for (const std::string& text : rejected) EXPECT_THROW(dxp_parse(text), Bad_Input) << '"' << text << '"';
}

TEST(DXPMessage, FieldsAreReadByWidth) {
  DXP_Message r = dxp_parse("R01" + Name32 + "Z005075A");
  EXPECT_EQ(r.type, DXP_Game_Request);
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(r.name, "Foo");
  EXPECT_EQ(r.colour, 'Z');
  EXPECT_EQ(r.time, 5);
  EXPECT_EQ(r.moves, 75);
  EXPECT_EQ(r.start, 'A');

  // After the colour W come "120" for the time and " 40" for the moves. Start.substr(1) drops the
  // leading W so that Z takes its place as the start colour.
  DXP_Message b = dxp_parse("R02" + std::string(32, ' ') + "W120 40B" + "Z" + Start.substr(1));
  EXPECT_EQ(b.version, 2);
  EXPECT_EQ(b.name, "");
  EXPECT_EQ(b.moves, 40);  // a number field may start with white space
  EXPECT_EQ(b.start, 'B');
  EXPECT_EQ(b.start_colour, 'Z');
  EXPECT_EQ(b.start_board, Start.substr(1));

  DXP_Message a = dxp_parse("A" + Name32 + "1");
  EXPECT_EQ(a.type, DXP_Game_Accept);
  EXPECT_EQ(a.name, "Foo");
  EXPECT_EQ(a.code, '1');

  DXP_Message m = dxp_parse("M0012322800");
  EXPECT_EQ(m.type, DXP_Move);
  EXPECT_EQ(m.move_time, 12);
  EXPECT_EQ(m.from, 32);
  EXPECT_EQ(m.to, 28);
  EXPECT_EQ(m.captured_count, 0);

  // Splits as M, 0000 time, 19 from, 28 to, 01 captures, 23 captured.
  DXP_Message x = dxp_parse("M000019280123");
  EXPECT_EQ(x.from, 19);
  EXPECT_EQ(x.to, 28);
  ASSERT_EQ(x.captured_count, 1);
  EXPECT_EQ(x.captured[0], 23);

  DXP_Message e = dxp_parse("E31");
  EXPECT_EQ(e.type, DXP_Game_End);
  EXPECT_EQ(e.reason, '3');
  EXPECT_EQ(e.stop, '1');

  // Chat has no fixed width: the text may be empty, and its trailing space is kept, unlike the
  // padding of a name.
  EXPECT_EQ(dxp_parse("C").text, "");
  EXPECT_EQ(dxp_parse("Chello there ").text, "hello there ");

  DXP_Message back = dxp_parse("B003Z");
  EXPECT_EQ(back.type, DXP_Back_Request);
  EXPECT_EQ(back.move_number, 3);
  EXPECT_EQ(back.colour, 'Z');

  DXP_Message k = dxp_parse("K0");
  EXPECT_EQ(k.type, DXP_Back_Accept);
  EXPECT_EQ(k.code, '0');
}

TEST(DXPMessage, EveryTypeIsWrittenAtItsExactWidth) {
  DXP_Message m;
  m.version = 1;
  m.name = "Orvo 2.0";
  m.colour = 'Z';
  m.time = 300 / 60.0;
  m.moves = 75;
  // start has not been set here, so the final A in the expected text comes from the default of
  // DXP_Message.
  const std::string request = dxp_format(DXP_Game_Request, m);
  EXPECT_EQ(request, "R01Orvo 2.0" + std::string(24, ' ') + "Z005075A");
  EXPECT_EQ(request.size(), 43u);

  m.start = 'B';
  m.start_colour = 'Z';
  m.start_board = Start.substr(1);
  const std::string with_board = dxp_format(DXP_Game_Request, m);
  EXPECT_EQ(with_board.size(), 94u);
  // Offset 42 is the start character: 1 type, 2 version, 32 name, 1 colour, 3 time and 3 moves
  // come before it.
  EXPECT_EQ(with_board.substr(42), "BZ" + Start.substr(1));

  m.code = '0';
  EXPECT_EQ(dxp_format(DXP_Game_Accept, m), "AOrvo 2.0" + std::string(24, ' ') + "0");

  m.move_time = 12.5;
  m.from = 19;
  m.to = 28;
  m.captured_count = 2;
  m.captured[0] = 23;
  m.captured[1] = 9;
  // The time 12.5 rounds up to 0013, and captures 23 and 9 come out as 09 23 after the count 02.
  EXPECT_EQ(dxp_format(DXP_Move, m), "M001319280209" "23");  // captures in square order

  m.reason = '2';
  m.stop = '1';
  EXPECT_EQ(dxp_format(DXP_Game_End, m), "E21");
  m.text = "game ended";
  EXPECT_EQ(dxp_format(DXP_Chat, m), "Cgame ended");
  m.move_number = 7;
  m.colour = 'W';
  EXPECT_EQ(dxp_format(DXP_Back_Request, m), "B007W");
  // The code is still the '0' set for the game accept message above.
  EXPECT_EQ(dxp_format(DXP_Back_Accept, m), "K0");

  // A name longer than the field is written whole.
  m.name = std::string(40, 'n');
  EXPECT_EQ(dxp_format(DXP_Game_Accept, m), "A" + std::string(40, 'n') + "0");
}

TEST(DXPMessage, FieldsThatCannotBeWrittenRaiseBadOutput) {
  DXP_Message m;
  m.name = "Orvo 2.0";
  // Each case starts from a fresh copy of m, so the one field changed after it is what makes the
  // write fail.
  auto fails = [](char type, DXP_Message msg) {
    EXPECT_THROW(dxp_format(type, msg), Bad_Output) << type;
  };
  DXP_Message t = m;
  t.time = 999.5;  // rounds to 1000 minutes
  fails(DXP_Game_Request, t);
  t = m;
  t.moves = -1;
  fails(DXP_Game_Request, t);
  t = m;
  t.version = 100;
  fails(DXP_Game_Request, t);
  t = m;
  t.start = 'B';
  t.start_board = "eee";
  fails(DXP_Game_Request, t);
  t = m;
  // Rounds to 10000, one digit more than the four the field holds.
  t.move_time = 9999.5;
  fails(DXP_Move, t);
  t = m;
  t.move_time = -1;
  fails(DXP_Move, t);
  t = m;
  t.captured_count = 21;
  fails(DXP_Move, t);
  t = m;
  t.move_number = 1000;
  fails(DXP_Back_Request, t);
  fails('X', m);
  // The largest values that fit are written.
  t = m;
  t.move_time = 9999.4;
  EXPECT_EQ(dxp_format(DXP_Move, t).substr(1, 4), "9999");
}

TEST(DXPMessage, WrittenMessagesParseBack) {
  DXP_Message m;
  m.version = 1;
  m.name = "Some Engine";
  m.colour = 'W';
  m.time = 10;
  m.moves = 50;
  m.start = 'B';
  m.start_colour = 'W';
  m.start_board = Start.substr(1);
  DXP_Message r = dxp_parse(dxp_format(DXP_Game_Request, m));
  EXPECT_EQ(r.name, m.name);
  EXPECT_EQ(r.colour, 'W');
  EXPECT_EQ(r.time, 10);
  EXPECT_EQ(r.moves, 50);
  EXPECT_EQ(r.start_board, m.start_board);

  m.move_time = 3;
  m.from = 46;
  m.to = 5;
  m.captured_count = DXP_Max_Captured;
  // Filled from 50 down to 31. The writer sorts the squares, so they are read back as 31 up to 50.
  for (int i = 0; i < DXP_Max_Captured; ++i) m.captured[i] = 50 - i;
  DXP_Message mv = dxp_parse(dxp_format(DXP_Move, m));
  ASSERT_EQ(mv.captured_count, DXP_Max_Captured);
  for (int i = 0; i < DXP_Max_Captured; ++i) EXPECT_EQ(mv.captured[i], 31 + i);
}

}  // namespace
