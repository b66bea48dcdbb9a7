/*
 * Pins down how a 128-byte header record is filtered, decoded and chosen, with records built in
 * memory and no file read. Most cases start from a zeroed record, set a few bytes by offset and
 * check the result of one function. The filter, the decoder and the selection rule are tested
 * apart, so the selection cases fill a MessageHeader directly.
 */
#include "squeeze/header_record.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

// The status and board bytes are written after the texts, so they overwrite any text that reaches
// offsets 80 or 121. `texts` may hold at most 120 bytes, the room from offset 8 to the record's
// end.
HeaderRecord record_of(const std::string& texts, unsigned status = 0, int board = 0) {
  HeaderRecord r{};
  std::copy(texts.begin(), texts.end(), r.begin() + kTextsOffset);
  r[kStatusOffset] = static_cast<unsigned char>(status);
  r[kBoardOffset] = static_cast<unsigned char>(board);
  return r;
}

TEST(HeaderRecord, DecodesNumberTextsOffsetAndBoard) {
  // The length 22 (6 + 4 + 12) is given because a plain C string would stop at the first NUL.
  HeaderRecord r = record_of(std::string("Alice\0Bob\0Hello there\0", 22), 0, 42);
  // High byte first: 0x01, 0x02 is 0x0102 = 258. The text offset is low byte first: 0x10, 0x27 is
  // 0x2710 = 10000.
  r[0] = 0x01;
  r[1] = 0x02;
  r[81] = 0x10;
  r[82] = 0x27;
  MessageHeader h;
  ASSERT_TRUE(decode_header(r, &h));
  EXPECT_EQ(h.number, 258);
  EXPECT_EQ(h.from, "Alice");
  EXPECT_EQ(h.to, "Bob");
  EXPECT_EQ(h.subject, "Hello there");
  EXPECT_EQ(h.text_offset, 10000u);
  EXPECT_EQ(h.board, 42);

  // All bits set must come out as the largest unsigned values, not as -1.
  r[0] = r[1] = 0xFF;
  r[81] = r[82] = r[83] = r[84] = 0xFF;
  ASSERT_TRUE(decode_header(r, &h));
  EXPECT_EQ(h.number, 65535);
  EXPECT_EQ(h.text_offset, 0xFFFFFFFFu);
}

TEST(HeaderRecord, TextsMayBeEmptyOrRunIntoTheOtherFields) {
  MessageHeader h;
  ASSERT_TRUE(decode_header(record_of(std::string("\0\0\0", 3)), &h));
  EXPECT_EQ(h.from, "");
  EXPECT_EQ(h.to, "");
  EXPECT_EQ(h.subject, "");

  // A Subject that runs over the status byte: the search for its NUL covers
  // the whole record.
  HeaderRecord r{};
  for (std::size_t i = kTextsOffset; i < kHeaderRecordSize; ++i) r[i] = 'x';
  // From takes bytes 8 to 19, To 21 to 29, and Subject 31 to 126, which is 96 bytes.
  r[20] = 0;
  r[30] = 0;
  r[127] = 0;
  ASSERT_TRUE(decode_header(r, &h));
  EXPECT_EQ(h.subject.size(), 96u);
}

TEST(HeaderRecord, WithoutItsThreeNulsTheRecordCannotBeDecoded) {
  MessageHeader h;
  HeaderRecord r{};
  for (std::size_t i = kTextsOffset; i < kHeaderRecordSize; ++i) r[i] = 'x';
  EXPECT_FALSE(decode_header(r, &h));
  r[40] = 0;
  EXPECT_FALSE(decode_header(r, &h));
  r[50] = 0;
  EXPECT_FALSE(decode_header(r, &h));
  // The third NUL may be the record's very last byte.
  r[127] = 0;
  EXPECT_TRUE(decode_header(r, &h));
}

TEST(HeaderRecord, EmptyRecordsAndHighStatusBytesArePassedOver) {
  EXPECT_TRUE(is_passed_over(HeaderRecord{}));
  const std::string texts("a\0b\0c\0", 6);
  EXPECT_FALSE(is_passed_over(record_of(texts, 0)));
  EXPECT_FALSE(is_passed_over(record_of(texts, 63)));
  // 128 and 255 would be negative as signed chars, so they check that the status is compared
  // unsigned.
  for (unsigned status : {64u, 127u, 128u, 255u}) EXPECT_TRUE(is_passed_over(record_of(texts, status)));
  // One nonzero byte is enough to make a record not empty, even with no texts.
  HeaderRecord only_status{};
  only_status[kStatusOffset] = 1;
  EXPECT_FALSE(is_passed_over(only_status));
}

// Board 7 is the Internet board here; the cases on board 3 depend on the texts alone. From and To
// must match whole, blanks included, while FAQ counts anywhere in the Subject but only as three
// adjacent letters. The literal after \xE1 is split because "fa" would otherwise be read as more
// hex digits.
TEST(HeaderRecord, SelectionRule) {
  struct Case {
    const char* from;
    const char* to;
    const char* subject;
    int board;
    bool chosen;
  } cases[] = {
      {"", "", "", 7, true},  // the Internet board, whatever the texts
      {"news", "All", "Weekly digest", 3, true},
      {"NEWS", "ALL", "faq posting", 3, false},
      {"News", "all", "The fAq", 3, false},
      {"NEWS ", "ALL", "x", 3, false},
      {"NEWS", "ALL AREAS", "x", 3, false},
      {"NEWS", " ALL", "x", 3, false},
      {"SYSOP", "ALL", "x", 3, false},
      {"NEWS", "ALL", "F A Q", 3, true},
      {"NEWS", "ALL",
       "\xE1"
       "faq",
       3, false},
  };
  for (const Case& c : cases) {
    MessageHeader h;
    h.from = c.from;
    h.to = c.to;
    h.subject = c.subject;
    h.board = c.board;
    EXPECT_EQ(is_chosen(h, 7), c.chosen) << c.from << "/" << c.to << "/" << c.subject;
  }
}

}  // namespace
}  // namespace pelko
