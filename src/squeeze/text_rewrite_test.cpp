#include "squeeze/text_rewrite.h"

#include <gtest/gtest.h>

#include "squeeze/header_squeeze.h"
#include "testing/base_fixture.h"

namespace pelko {
namespace {

using testing::kNul;
const std::string kMarker("\x01PELKO");

TEST(TextRewrite, ExtentsThatDoNotFitAreRefused) {
  LineTable table;
  std::string extent;
  // A 6-byte continuation line dropped: the marker line takes 7 bytes.
  std::string text = "A\r   abc\r\rB" + kNul;
  EXPECT_TRUE(squeeze_text(text, StripList{}, &table).dropped);
  EXPECT_FALSE(compose_extent(table, text.size(), &extent));
  EXPECT_EQ(extent, "");
  // Dropped lines of exactly 8 bytes with their line ends: one NUL is left.
  text = "A\r   abcd\r\rB" + kNul;
  squeeze_text(text, StripList{}, &table);
  ASSERT_TRUE(compose_extent(table, text.size(), &extent));
  EXPECT_EQ(extent, kMarker + "\rA\r\rB\r" + kNul);
  // Every line dropped: the whole extent becomes NULs.
  text = "   abcdef\r   ghijkl" + kNul;
  squeeze_text(text, StripList{}, &table);
  ASSERT_TRUE(compose_extent(table, text.size(), &extent));
  EXPECT_EQ(kept_size(table), 0u);
  EXPECT_EQ(extent, std::string(text.size(), '\0'));
}

}  // namespace
}  // namespace pelko
