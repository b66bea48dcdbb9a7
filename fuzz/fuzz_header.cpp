// decode_header and the record filter, on any record.
#include <algorithm>
#include <cstdint>

#include "display/status_screen.h"
#include "fuzz_support.h"
#include "squeeze/header_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pelko::HeaderRecord record{};
  // A short input leaves the rest of the record zero; a long one is cut at the record's size.
  std::copy(data, data + std::min(size, record.size()), record.begin());
  const bool all_zero = std::all_of(record.begin(), record.end(), [](unsigned char b) { return b == 0; });
  const bool passed_over = pelko::is_passed_over(record);
  // The filter's rule written out a second time: a nonzero record with status 63 stays, one with
  // 64 is passed over.
  FUZZ_CHECK(passed_over == (all_zero || record[pelko::kStatusOffset] >= 64));
  pelko::MessageHeader h;
  if (!pelko::decode_header(record, &h)) {
    // Decoding may fail only when fewer than three NULs are there to end the three texts.
    FUZZ_CHECK(std::count(record.begin() + pelko::kTextsOffset, record.end(), 0) < 3);
    return 0;
  }
  // The 3 stands for the NULs that end from, to and subject.
  FUZZ_CHECK(h.from.size() + h.to.size() + h.subject.size() + 3 <= pelko::kHeaderRecordSize - pelko::kTextsOffset);
  for (const std::string* text : {&h.from, &h.to, &h.subject}) FUZZ_CHECK(text->find('\0') == std::string::npos);
  FUZZ_CHECK(h.number >= 0 && h.number <= 65535);
  FUZZ_CHECK(h.board >= 0 && h.board <= 255);
  FUZZ_CHECK(pelko::is_chosen(h, static_cast<std::int16_t>(h.board)));
  FUZZ_CHECK(pelko::display_form(h.subject, pelko::kSubjectWidth).size() == pelko::kSubjectWidth);
  return 0;
}
