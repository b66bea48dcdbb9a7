/*
 * Checks the integer coding against bytes written out by hand, and by decoding again what was
 * encoded, in both byte orders.
 */
#include "platform/coding.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(Coding, FieldsAreLowByteFirstAndComeBackWhole) {
  std::string bytes;
  put_fixed32(&bytes, 0x11223344u);
  // Lands behind the four bytes above, at offset 4, so its high byte 0x88 is byte 11 of 12.
  put_fixed64(&bytes, 0x8877665544332211ull);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "\x44\x33\x22\x11");
  EXPECT_EQ(static_cast<unsigned char>(bytes[11]), 0x88) << "the high byte last, and read unsigned";
  EXPECT_EQ(decode_fixed32(bytes.data()), 0x11223344u);
  EXPECT_EQ(decode_fixed64(bytes.data() + 4), 0x8877665544332211ull);
  char three[3];
  encode_fixed_le(three, 0xABCDEF, 3);
  EXPECT_EQ(decode_fixed_le(three, 3), 0xABCDEFu);
  char two[2];
  encode_fixed_be(two, 0xFFFE, 2);
  EXPECT_EQ(static_cast<unsigned char>(two[0]), 0xFF) << "high byte first";
  EXPECT_EQ(decode_fixed_be(two, 2), 0xFFFEu);
}

}  // namespace
}  // namespace pelko
