/*
 * Drives the console through its public calls and checks the cells and the position they leave.
 * Each test starts from a blanked screen, and row_text drops trailing blanks so that expected rows
 * can be written short. Covered are the wrap put off at column 81, scrolling, the fit test, the
 * control bytes and refused positions.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

std::string row_text(const Console& c, int row) {
  std::string bytes = row_bytes(c, row);
  // In an all-blank row nothing is found: npos + 1 wraps to 0, and the result is empty.
  return bytes.substr(0, bytes.find_last_not_of(' ') + 1);
}

Console blank_console() {
  Console c;
  clear_screen(c);
  return c;
}

TEST(Console, WritingIntoColumn80NeitherWrapsNorScrolls) {
  Console c = blank_console();
  ASSERT_TRUE(place_cursor(c, 24, 1));
  put_text(c, std::string(80, '='), true);
  EXPECT_EQ(c.row, 24);
  EXPECT_EQ(c.column, 81);
  EXPECT_EQ(row_text(c, 24), std::string(80, '='));
  EXPECT_EQ(row_text(c, 23), "");
  put_text(c, "x", false);  // only a further byte wraps: from row 24 that scrolls
  EXPECT_EQ(row_text(c, 23), std::string(80, '='));
  EXPECT_EQ(row_text(c, 24), "x");
  EXPECT_EQ(c.column, 2);
}

TEST(Console, ScrollingMovesRows1To24AndLeavesRow25Alone) {
  Console c = blank_console();
  for (int r = 1; r <= 25; ++r) {
    ASSERT_TRUE(place_cursor(c, r, 1));
    put_text(c, "row " + std::to_string(r), false);
  }
  // Changed only after the rows were written, so that colour 3 in row 24 can come only from the
  // scroll's blanking.
  c.colour = 3;
  ASSERT_TRUE(place_cursor(c, 25, 5));
  line_end(c);  // from row 25 as from row 24
  EXPECT_EQ(c.row, 24);
  EXPECT_EQ(c.column, 1);
  EXPECT_EQ(row_text(c, 1), "row 2");
  EXPECT_EQ(row_text(c, 23), "row 24");
  EXPECT_EQ(row_text(c, 24), "");
  EXPECT_EQ(cell_at(c, 24, 1).colour, 3) << "the new row is blank in the current colour";
  EXPECT_EQ(row_text(c, 25), "row 25");
}

TEST(Console, FitTestStartsATextThatDoesNotFitOnTheNextRow) {
  Console c = blank_console();
  ASSERT_TRUE(place_cursor(c, 6, 70));
  put_text(c, std::string(30, 'a'), true);
  EXPECT_EQ(row_text(c, 6), "");
  EXPECT_EQ(row_text(c, 7), std::string(30, 'a'));
  ASSERT_TRUE(place_cursor(c, 9, 70));
  // From column 70 the room is 80 - 70 + 1 = 11 bytes.
  put_text(c, std::string(11, 'b'), true);  // exactly fits
  EXPECT_EQ(row_text(c, 9), std::string(69, ' ') + std::string(11, 'b'));
  ASSERT_TRUE(place_cursor(c, 12, 1));
  put_text(c, std::string(100, 'c'), true);  // from column 1 it wraps instead
  EXPECT_EQ(row_text(c, 12), std::string(80, 'c'));
  EXPECT_EQ(row_text(c, 13), std::string(20, 'c'));
  ASSERT_TRUE(place_cursor(c, 15, 70));
  put_text(c, std::string(30, 'd'), false);  // without the fit test it wraps
  EXPECT_EQ(row_text(c, 15), std::string(69, ' ') + std::string(11, 'd'));
  EXPECT_EQ(row_text(c, 16), std::string(19, 'd'));
}

TEST(Console, ControlBytes) {
  Console c = blank_console();
  for (int r = 1; r <= 25; ++r) {
    ASSERT_TRUE(place_cursor(c, r, 1));
    put_text(c, "text", false);
  }
  ASSERT_TRUE(place_cursor(c, 5, 10));
  c.colour = 14;
  // The literal is split because \x takes every hex digit behind it, and "cd" would be read as
  // part of the escape. "ab" goes into row 5 and is blanked with the rest.
  put_text(c,
           "ab\x0c"
           "cd",
           false);  // 12 blanks rows 1..24 and homes
  EXPECT_EQ(row_text(c, 1), "cd");
  EXPECT_EQ(row_text(c, 5), "");
  EXPECT_EQ(row_text(c, 25), "text");
  EXPECT_EQ(cell_at(c, 10, 1).colour, 14);

  ASSERT_TRUE(place_cursor(c, 3, 3));
  // Homing blanks nothing: H replaces only the c of "cd".
  put_text(c,
           "\x0b"
           "H",
           false);  // 11 homes
  EXPECT_EQ(row_text(c, 1), "Hd");

  ASSERT_TRUE(place_cursor(c, 4, 1));
  // a stands in column 1, the tab leads to 9 for b, and the two tabs after it to 17 and 25, where
  // c goes.
  put_text(c,
           "a\x09"
           "b\x09\x09"
           "c",
           false);  // tabs to 8k+1 after the current column
  EXPECT_EQ(row_text(c, 4), "a       b               c");
  // Column 9 is a tab stop already, yet the tab goes on to 17.
  ASSERT_TRUE(place_cursor(c, 4, 9));
  put_text(c,
           "\x09"
           "x",
           false);
  EXPECT_EQ(cell_at(c, 4, 17).byte, 'x');

  ASSERT_TRUE(place_cursor(c, 6, 5));
  // A is in column 5 and B, two to the right, in 8. Two steps left from 9 put C in 7; D goes one
  // row up in column 8, and E two rows below D in column 9. The moves leave the cells they pass as
  // they were.
  put_text(c,
           "A\x1c\x1c"
           "B\x1d\x1d"
           "C\x1e"
           "D\x1f\x1f"
           "E",
           false);
  EXPECT_EQ(row_text(c, 5), "       D");
  EXPECT_EQ(row_text(c, 6), "    A CB");
  EXPECT_EQ(row_text(c, 7), "        E");

  ASSERT_TRUE(place_cursor(c, 1, 1));
  put_text(c, "\x1e\x1d", false);  // nothing at the edges
  EXPECT_EQ(c.row, 1);
  EXPECT_EQ(c.column, 1);
  ASSERT_TRUE(place_cursor(c, 25, 80));
  put_text(c, "\x1f\x1c", false);  // and never a scroll
  EXPECT_EQ(c.row, 25);
  EXPECT_EQ(c.column, 80);

  ASSERT_TRUE(place_cursor(c, 10, 1));
  // Return and line feed each end the line by themselves, so 2 and 3 both start in column 1 of a
  // new row.
  put_text(c,
           "1\r2\n3\x07"
           "4",
           false);
  EXPECT_EQ(row_text(c, 10), "1");
  EXPECT_EQ(row_text(c, 11), "2");
  EXPECT_EQ(row_text(c, 12), "34") << "the bell takes no cell";

  ASSERT_TRUE(place_cursor(c, 14, 1));
  // The length is given because the first byte is zero and would end a C string.
  put_text(c, std::string("\x00\x01\x08\x1b\x7f\xcd", 6), false);  // shown as glyphs
  EXPECT_EQ(row_text(c, 14), std::string("\x00\x01\x08\x1b\x7f\xcd", 6));
}

TEST(Console, PositionsOffTheScreenAreRefused) {
  Console c = blank_console();
  // Column 81 is reached by writing only; it cannot be asked for.
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}})
    EXPECT_FALSE(place_cursor(c, row, column));
  EXPECT_TRUE(place_cursor(c, 25, 80));
}

}  // namespace
}  // namespace pelko
