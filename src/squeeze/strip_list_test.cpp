/*
 * Feeds lines to one list until it is full, checking what is trimmed, skipped, stored and refused.
 */
#include "squeeze/strip_list.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(StripList, LinesOfPelkoDat) {
  StripList list;
  // A lone tab is no blank and is kept, so these seven lines give five keywords.
  for (const char* line : {"X-Mailer:", "", "   Path:   ", "x-face:", "   ", "\t", ";comment"})
    EXPECT_TRUE(add_strip_line(line, &list));
  EXPECT_EQ(list.count, 5);
  const char* keywords[] = {"X-Mailer:", "Path:", "x-face:", "\t", ";comment"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.keywords[static_cast<std::size_t>(i)], keywords[i]);
  EXPECT_TRUE(add_strip_line("6", &list));
  EXPECT_TRUE(add_strip_line("7", &list));
  EXPECT_TRUE(add_strip_line("  ", &list)) << "a blank line when full is skipped, not read as an eighth";
  EXPECT_FALSE(add_strip_line("8", &list));
  EXPECT_EQ(list.count, 7);
  // The refused line was not stored at index 7.
  EXPECT_EQ(list.keywords[7], "");
}

}  // namespace
}  // namespace pelko
