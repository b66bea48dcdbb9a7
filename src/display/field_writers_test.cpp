/*
 * Checks the field writers against a console held in memory, reading back whole rows and the
 * cursor. Most checks look at the cells and at where the cursor stops; the last test looks at the
 * fault returned for each bad position or picture.
 */
#include "display/field_writers.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

std::string row_text(const Console& c, int row) {
  std::string bytes = row_bytes(c, row);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
  return bytes.substr(0, bytes.find_last_not_of(' ') + 1);
}

TEST(FieldWriters, MessageBlanksTheBottomRowAndWritesAtItsStart) {
  Console c;
  clear_screen(c);
  // A full bottom row is the hard case: neither this text nor the blanks that replace it may
  // scroll the screen.
  EXPECT_EQ(DISP1(c, 25, 1, std::string(80, 'x')), FieldFault::kNone);
  EXPECT_EQ(MESSAGE(c, ""), FieldFault::kNone);
  EXPECT_EQ(row_text(c, 25), "");
  EXPECT_EQ(c.row, 25);
  EXPECT_EQ(c.column, 1);
  EXPECT_EQ(row_text(c, 24), "") << "nothing scrolled";
  EXPECT_EQ(DISP1(c, 25, 1, std::string(80, 'x')), FieldFault::kNone);
  EXPECT_EQ(MESSAGE(c, "Processed 12 Message"), FieldFault::kNone);
  EXPECT_EQ(row_text(c, 25), "Processed 12 Message");
  EXPECT_EQ(c.column, 21);
}

TEST(FieldWriters, AShortTextAfterALongOneLeavesNoTrace) {
  Console c;
  clear_screen(c);
  EXPECT_EQ(DISP1(c, 8, 19, std::string(40, 'L')), FieldFault::kNone);
  // The 12 characters and 28 blanks cover all 40 cells of the longer text.
  EXPECT_EQ(DISP1(c, 8, 19, std::string("Twelve chars") + std::string(28, ' ')), FieldFault::kNone);
  EXPECT_EQ(row_text(c, 8), std::string(18, ' ') + "Twelve chars");
}

TEST(FieldWriters, NumbersFillTheirFieldAtTheGivenPlace) {
  Console c;
  clear_screen(c);
  EXPECT_EQ(DISP5(c, "#####", 5, 19, 123), FieldFault::kNone);
  EXPECT_EQ(DISP2(c, "#####", 11, 34, 100000), FieldFault::kNone);
  EXPECT_EQ(row_text(c, 5), std::string(18, ' ') + "  123");
  EXPECT_EQ(row_text(c, 11), std::string(33, ' ') + "%100000");
  // "%100000" takes 7 cells from column 34, two more than its field.
  EXPECT_EQ(c.column, 41);
}

TEST(FieldWriters, OffTheScreenOrWithoutAFieldIsTheWritersOwnFault) {
  Console c;
  EXPECT_EQ(DISP1(c, 26, 1, "x"), FieldFault::kDisp1Position);
  EXPECT_EQ(DISP2(c, "no field", 1, 1, 5), FieldFault::kDisp2Picture);
  EXPECT_EQ(DISP2(c, "#####", 0, 1, 5), FieldFault::kDisp2Position);
  EXPECT_EQ(DISP5(c, "#####", 1, 81, 5), FieldFault::kDisp5Position);
  EXPECT_EQ(DISP5(c, "none", 1, 1, 5), FieldFault::kDisp5Picture);
}

}  // namespace
}  // namespace pelko
