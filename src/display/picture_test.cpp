/*
 * Pins how values look in their fields: right-aligned, grouped, or whole behind "%" when too wide.
 * The tables run values through a single field, with cases on both sides of the point where it
 * overflows. The later tests cover literal text around fields and a picture that has none.
 */
#include "display/picture.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

std::string through(std::string_view picture, std::initializer_list<std::int64_t> values) {
  std::string out;
  EXPECT_TRUE(format_picture(picture, values, &out));
  return out;
}

// The sign takes a place: -1234 just fills the five, while -12345 needs six and gets the "%".
TEST(Picture, FiveDigitField) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "    0"},     {7, "    7"},     {9999, " 9999"},     {12345, "12345"},
      {-1, "   -1"},    {-1234, "-1234"}, {-12345, "%-12345"}, {123456, "%123456"},
      {65535, "65535"}, {40000, "40000"}, {100000, "%100000"}, {1234567890123, "%1234567890123"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(through("#####", {value}), text) << value;
}

// Commas count towards the width, so 99,999,999 fills all ten places and one more digit overflows.
TEST(Picture, GroupedTenPlaceField) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "         0"},
      {999, "       999"},
      {1000, "     1,000"},
      {1234567, " 1,234,567"},
      {99999999, "99,999,999"},
      {100000000, "%100,000,000"},
      {-1234, "    -1,234"},
      {-2147483648LL, "%-2,147,483,648"},
      {5000000000LL, "%5,000,000,000"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(through("##,###,###", {value}), text) << value;
}

TEST(Picture, LiteralTextStandsAroundTheFields) {
  EXPECT_EQ(through("##,###,### bytes removed", {1234}), "     1,234 bytes removed");
  EXPECT_EQ(through("     Old Size: #####  New Size: #####", {2345, 1890}), "     Old Size:  2345  New Size:  1890");
  EXPECT_EQ(through("     Old Size: #####  New Size: #####", {812, 640}), "     Old Size:   812  New Size:   640");
  // The overflowing value takes 7 places instead of 5 and pushes the rest of the line two to the
  // right.
  EXPECT_EQ(through("     Old Size: #####  New Size: #####", {123456, 1}), "     Old Size: %123456  New Size:     1");
}

TEST(Picture, APictureWithoutAFieldIsRefused) {
  // Filled beforehand to show that a refused picture still empties the output.
  std::string out = "x";
  EXPECT_FALSE(format_picture("no field, here", {1}, &out));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace pelko
