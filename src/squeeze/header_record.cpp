#include "squeeze/header_record.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"
#include "platform/text_rules.h"

namespace pelko {
namespace {

// Whether `text` in upper case is `word` (upper case itself), with no copy.
bool is_in_upper_case(std::string_view text, std::string_view word) {
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) { return upper_case_of(a) == b; });
}

// Whether `text` in upper case holds `word` (upper case itself), with no copy.
bool holds_in_upper_case(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return upper_case_of(a) == b; }) != text.end();
}

}  // namespace

std::uint32_t text_offset_of(const unsigned char* record) {
  return decode_fixed32(reinterpret_cast<const char*>(record) + kTextOffsetOffset);
}

std::int32_t number_of(const unsigned char* record) {
  return static_cast<std::int32_t>(decode_fixed_be(reinterpret_cast<const char*>(record) + kNumberOffset, 2));
}

bool is_all_nuls(const HeaderRecord& record) {
  return std::all_of(record.begin(), record.end(), [](unsigned char b) { return b == 0; });
}

bool is_passed_over(const HeaderRecord& record) {
  if (is_all_nuls(record)) return true;
  return record[kStatusOffset] >= kFirstSkippedStatus;
}

bool decode_header(const HeaderRecord& record, MessageHeader* header) {
  const unsigned char* const end = record.data() + record.size();
  const unsigned char* p = record.data() + kTextsOffset;
  // From, To and Subject follow each other, each ended by a NUL.
  auto take = [&](std::string& text) {
    const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
    if (nul == nullptr) return false;
    const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p);
    text.assign(reinterpret_cast<const char*>(p), length);  // into the capacity the last record left
    p += length + 1;
    return true;
  };
  if (!take(header->from) || !take(header->to) || !take(header->subject)) return false;
  header->number = number_of(record.data());
  header->text_offset = text_offset_of(record.data());
  header->board = record[kBoardOffset];
  return true;
}

bool is_chosen(const MessageHeader& header, std::int16_t internet_board) {
  if (header.board == internet_board) return true;
  return is_in_upper_case(header.from, "NEWS") && is_in_upper_case(header.to, "ALL") &&
         !holds_in_upper_case(header.subject, "FAQ");
}

}  // namespace pelko
