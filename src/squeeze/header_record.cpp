#include "squeeze/header_record.h"

#include <algorithm>

#include "platform/text_rules.h"

namespace pelko {
namespace {

std::string upper_case(std::string text) {
  to_upper_case(text);
  return text;
}

}  // namespace

bool is_passed_over(const HeaderRecord& record) {
  if (std::all_of(record.begin(), record.end(), [](unsigned char b) { return b == 0; })) return true;
  return record[kStatusOffset] >= kFirstSkippedStatus;
}

bool decode_header(const HeaderRecord& record, MessageHeader* header) {
  const unsigned char* const end = record.data() + record.size();
  const unsigned char* p = record.data() + kTextsOffset;
  // From, To and Subject follow each other, each ended by a NUL.
  auto take = [&](std::string& text) {
    const unsigned char* nul = std::find(p, end, 0);
    if (nul == end) return false;
    text.assign(p, nul);
    p = nul + 1;
    return true;
  };
  if (!take(header->from) || !take(header->to) || !take(header->subject)) return false;
  header->number = record[kNumberOffset] * 256 + record[kNumberOffset + 1];
  header->text_offset = static_cast<std::uint32_t>(record[kTextOffsetOffset]) |
                        static_cast<std::uint32_t>(record[kTextOffsetOffset + 1]) << 8 |
                        static_cast<std::uint32_t>(record[kTextOffsetOffset + 2]) << 16 |
                        static_cast<std::uint32_t>(record[kTextOffsetOffset + 3]) << 24;
  header->board = record[kBoardOffset];
  return true;
}

bool is_chosen(const MessageHeader& header, std::int16_t internet_board) {
  if (header.board == internet_board) return true;
  return upper_case(header.from) == "NEWS" && upper_case(header.to) == "ALL" &&
         upper_case(header.subject).find("FAQ") == std::string::npos;
}

std::string display_form(const std::string& text, std::size_t width) {
  std::string form = text.substr(0, width);
  form.resize(width, ' ');
  return form;
}

}  // namespace pelko
