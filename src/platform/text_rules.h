// The text rules that the whole program shares: upper case changes the
// letters a-z only, and trimming removes blanks (0x20) only, never tabs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelko {

inline char upper_case_of(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline void to_upper_case(std::string& text) { std::transform(text.begin(), text.end(), text.begin(), upper_case_of); }

inline void trim_leading_blanks(std::string& text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
}

inline void trim_trailing_blanks(std::string& text) { text.erase(text.find_last_not_of(' ') + 1); }

inline void trim_blanks(std::string& text) {
  trim_trailing_blanks(text);
  trim_leading_blanks(text);
}

// `text` with its control bytes (below 0x20, and 0x7F) shown as "?": what
// goes into the log and pelko-check's lines cannot drive a terminal or
// forge a line.
inline std::string printable_subject(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text;
}

// A line for a terminal, from text in UTF-8 (a host path, a line composed of
// glyphs): control bytes, DEL, C1 code points and bytes that are not UTF-8
// are shown as "?", and so is every character beyond ASCII when the locale's
// character set is not UTF-8 (`utf8` false). No byte of it can drive a
// terminal.
inline std::string shown_line(std::string_view text, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += lead < 0x20 || lead == 0x7F ? '?' : static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    std::uint32_t code = length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms and the C1 controls are no characters to show.
    whole = whole && code >= (length == 2 ? 0xA0u : length == 3 ? 0x800u : 0x10000u) && code <= 0x10FFFF;
    if (whole && utf8)
      out.append(text.substr(i, length));
    else
      out += '?';
    i += whole ? length : 1;
  }
  return out;
}

}  // namespace pelko
