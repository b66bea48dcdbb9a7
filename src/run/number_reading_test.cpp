/*
 * Feeds read_number from two tables of short texts, one for readings that succeed and one for
 * those that end in an error. The first checks both error and value, the second the error alone.
 */
#include "run/number_reading.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"

namespace pelko {
namespace {

struct Case {
  const char* text;
  int error;
  int value;
};

TEST(NumberReading, ReadsValuesAsTheBoardNumberIsWritten) {
  // Halves go to the even neighbour: "25D-1" is 2.5 and gives 2, while "3.5" gives 4. Hex that
  // fits 16 bits is signed, so "&HFFFF" is -1. In "%" no number precedes the mark, so the mark is
  // not tested and the result is 0.
  const Case cases[] = {
      {"5", 0, 5},
      {"  +7", 0, 7},
      {"2.5", 0, 2},
      {"3.5", 0, 4},
      {"0.5", 0, 0},
      {"1.5", 0, 2},
      {"62.5", 0, 62},
      {"63.5", 0, 64},
      {"1 2", 0, 12},
      {"&H3F", 0, 63},
      {"=5", 0, 0},
      {"BER 7", 0, 0},
      {"5%", 0, 5},
      {"5 BOARDS", 0, 5},
      {"-3", 0, -3},
      {"\t\n\r 9", 0, 9},
      {"1E1", 0, 10},
      {"25D-1", 0, 2},
      {"6.3E+1", 0, 63},
      {"- 4", 0, -4},
      {"&HFFFF", 0, -1},
      {"&H8000", 0, -32768},
      {"&O77", 0, 63},
      {"&17", 0, 15},
      {"&8", 0, 0},
      {"&", 0, 0},
      {"&H", 0, 0},
      {"&H1G", 0, 1},
      {"& H1", 0, 0},
      {"&HFFFFFFFF", 0, -1},
      {"7#", 0, 7},
      {"7 !", 0, 7},
      {"7&", 0, 7},
      {"-32768", 0, -32768},
      {"32767", 0, 32767},
      {".", 0, 0},
      {"", 0, 0},
      {"1E-400", 0, 0},
      {"1E0000000000001", 0, 10},
      {"5E-0000000000000", 0, 5},
      {"5.", 0, 5},
      {"%", 0, 0},
  };
  for (const Case& c : cases) {
    NumberReading r = read_number(c.text);
    EXPECT_EQ(r.error, c.error) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
  }
}

TEST(NumberReading, TypeMarkAndOverflowErrors) {
  // Range is judged after rounding: "32767.5" becomes 32768 and overflows. With "%", a fraction,
  // an exponent or a value out of range is a type mismatch, so "5E0%" fails although it equals 5.
  // With "&" only a fraction or exponent is, which leaves "99999&" to overflow.
  const Case cases[] = {
      {"32768", kOverflow, 0},
      {"-32769", kOverflow, 0},
      {"32767.5", kOverflow, 0},
      {"1E400", kOverflow, 0},
      {"1E00000000000000400", kOverflow, 0},
      {"&H10000", kOverflow, 0},
      {"&H100000000", kOverflow, 0},
      {"5.5%", kTypeMismatch, 0},
      {"5E0%", kTypeMismatch, 0},
      {"40000%", kTypeMismatch, 0},
      {"5.5&", kTypeMismatch, 0},
      {"1E2&", kTypeMismatch, 0},
      {"99999 %", kTypeMismatch, 0},
      // The type mark is tested before the value's range.
      {"99999&", kOverflow, 0},
      {"&H123456789%", kTypeMismatch, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text).error, c.error) << '"' << c.text << '"';
}

}  // namespace
}  // namespace pelko
