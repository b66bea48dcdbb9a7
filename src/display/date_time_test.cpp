/*
 * Pins the exact text of each date and time style, and the rounding of a clock reading before it
 * is formatted. The first two tests call the formatters directly with plain numbers. The last one
 * passes readings through round_to_second first, so it also covers the carry from milliseconds up
 * to the hour.
 */
#include "display/date_time.h"

#include <gtest/gtest.h>

#include "display/status_screen.h"

namespace pelko {
namespace {

TEST(DateTime, DateStyles) {
  EXPECT_EQ(DTEFMT(1, 1997, 3, 7), "97/03/07");
  EXPECT_EQ(DTEFMT(2, 1997, 3, 7), " 3/07/97");
  EXPECT_EQ(DTEFMT(3, 1997, 3, 7), " 7/03/97");
  EXPECT_EQ(DTEFMT(4, 1997, 3, 7), " 7-Mar-97");
  EXPECT_EQ(DTEFMT(5, 1997, 3, 7), " 7/03/1997");
  EXPECT_EQ(DTEFMT(6, 1997, 3, 7), " 7-Mar-1997");
  EXPECT_EQ(DTEFMT(6, 1997, 12, 25), "25-Dec-1997");
  EXPECT_EQ(DTEFMT(6, 2001, 1, 5), " 5-Jan-2001");
  // The year comes first in this style, so its own zero is the one blanked.
  EXPECT_EQ(DTEFMT(1, 2005, 3, 7), " 5/03/07");
  EXPECT_EQ(DTEFMT(2, 1997, 10, 7), "10/07/97");
  EXPECT_EQ(DTEFMT(2, 1997, 9, 7), " 9/07/97");
  EXPECT_EQ(DTEFMT(4, 2000, 6, 30), "30-Jun-00");
  EXPECT_EQ(DTEFMT(6, 1998, 3, 17), "17-Mar-1998");
  // A five-digit year keeps its last four digits; the next case fills a short one with zeros.
  EXPECT_EQ(DTEFMT(6, 12345, 3, 17), "17-Mar-2345");
  EXPECT_EQ(DTEFMT(6, 97, 3, 17), "17-Mar-0097");
}

TEST(DateTime, TimeStyles) {
  struct Case {
    int hour, minute;
    const char *style0, *style1, *style2;
  } cases[] = {
      {13, 5, "13:05", " 1:05pm", " 1:05 pm"},  {9, 5, " 9:05", " 9:05am", " 9:05 am"},
      {12, 0, "12:00", "12:00pm", "12:00 pm"},  {0, 30, " 0:30", " 0:30am", " 0:30 am"},
      {23, 59, "23:59", "11:59pm", "11:59 pm"}, {11, 59, "11:59", "11:59am", "11:59 am"},
      {22, 15, "22:15", "10:15pm", "10:15 pm"}, {10, 7, "10:07", "10:07am", "10:07 am"},
      {0, 0, " 0:00", " 0:00am", " 0:00 am"},   {12, 30, "12:30", "12:30pm", "12:30 pm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TIMFMT(0, c.hour, c.minute), c.style0);
    EXPECT_EQ(TIMFMT(1, c.hour, c.minute), c.style1);
    EXPECT_EQ(TIMFMT(2, c.hour, c.minute), c.style2);
  }
}

TEST(DateTime, ClockIsRoundedToTheNearestSecond) {
  ClockReading r;
  r.hour = 10;
  r.minute = 59;
  r.second = 59;
  r.millisecond = 600;
  ClockReading rounded = round_to_second(r);
  EXPECT_EQ(TIMFMT(2, rounded.hour, rounded.minute), "11:00 am");
  // r still holds 10:59:59, since round_to_second works on a copy; 499 ms is the last value
  // rounded down.
  r.millisecond = 499;
  EXPECT_EQ(TIMFMT(2, round_to_second(r).hour, round_to_second(r).minute), "10:59 am");
  r.hour = 23;
  // With minute and second still 59, half a second carries through to hour 0.
  r.millisecond = 500;
  r.day = 31;
  rounded = round_to_second(r);
  EXPECT_EQ(TIMFMT(2, rounded.hour, rounded.minute), " 0:00 am");
  EXPECT_EQ(rounded.day, 31) << "the date, read first, stays";
}

}  // namespace
}  // namespace pelko
