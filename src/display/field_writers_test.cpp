#include "display/field_writers.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "run/error_stop.h"

namespace pelko {
namespace {

std::string row_text(const Console& c, int row) {
  std::string bytes = row_bytes(c, row);
  return bytes.substr(0, bytes.find_last_not_of(' ') + 1);
}

TEST(FieldWriters, MessageBlanksTheBottomRowAndWritesAtItsStart) {
  Console c;
  clear_screen(c);
  DISP1(c, 25, 1, std::string(80, 'x'));
  MESSAGE(c, "");
  EXPECT_EQ(row_text(c, 25), "");
  EXPECT_EQ(c.row, 25);
  EXPECT_EQ(c.column, 1);
  EXPECT_EQ(row_text(c, 24), "") << "nothing scrolled";
  DISP1(c, 25, 1, std::string(80, 'x'));
  MESSAGE(c, "Processed 12 Message");
  EXPECT_EQ(row_text(c, 25), "Processed 12 Message");
  EXPECT_EQ(c.column, 21);
}

TEST(FieldWriters, AShortTextAfterALongOneLeavesNoTrace) {
  Console c;
  clear_screen(c);
  DISP1(c, 8, 19, std::string(40, 'L'));
  DISP1(c, 8, 19, std::string("Twelve chars") + std::string(28, ' '));
  EXPECT_EQ(row_text(c, 8), std::string(18, ' ') + "Twelve chars");
}

TEST(FieldWriters, NumbersFillTheirFieldAtTheGivenPlace) {
  Console c;
  clear_screen(c);
  DISP5(c, "#####", 5, 19, 123);
  DISP2(c, "#####", 11, 34, 100000);
  EXPECT_EQ(row_text(c, 5), std::string(18, ' ') + "  123");
  EXPECT_EQ(row_text(c, 11), std::string(33, ' ') + "%100000");
  EXPECT_EQ(c.column, 41);
}

TEST(FieldWriters, OffTheScreenOrWithoutAFieldIsIllegalInTheWritersModule) {
  Console c;
  auto fails_in = [](auto call) -> RunEnd {
    try {
      call();
    } catch (const RunEnd& end) {
      return end;
    }
    return RunEnd{0, {Module::kPelko, 0, 0}};
  };
  RunEnd e = fails_in([&] { DISP1(c, 26, 1, "x"); });
  EXPECT_EQ(e.error_number, kIllegalFunctionCall);
  EXPECT_EQ(e.place.module, Module::kDisp1);
  e = fails_in([&] { DISP2(c, "no field", 1, 1, 5); });
  EXPECT_EQ(e.error_number, kIllegalFunctionCall);
  EXPECT_EQ(e.place.module, Module::kDisp2);
  e = fails_in([&] { DISP5(c, "#####", 1, 81, 5); });
  EXPECT_EQ(e.place.module, Module::kDisp5);
}

}  // namespace
}  // namespace pelko
