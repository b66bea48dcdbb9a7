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

// The bytes of `text` from `from` on with their control bytes (below 0x20,
// and 0x7F) shown as "?", in place: what goes into the log and
// pelko-check's lines cannot drive a terminal or forge a line.
inline void make_printable(std::string& text, std::size_t from = 0) {
  std::replace_if(
      text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
}

// `text` so shown.
inline std::string printable_subject(std::string text) {
  make_printable(text);
  return text;
}

// Reads the code point of UTF-8 `text` at *at and moves *at behind it.
// Returns false, with *at one byte on, for a byte that begins no whole
// code point in its shortest form.
inline bool next_code_point(std::string_view text, std::size_t* at, std::uint32_t* code) {
  const auto lead = static_cast<unsigned char>(text[*at]);
  const std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
  std::uint32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  bool whole = length > 0 && *at + length <= text.size();
  for (std::size_t k = 1; whole && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[*at + k]);
    whole = (next & 0xC0) == 0x80;
    c = (c << 6) | (next & 0x3Fu);
  }
  whole = whole && c >= (length == 1 ? 0u : length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u) && c <= 0x10FFFF;
  *at += whole ? length : 1;
  *code = c;
  return whole;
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
    const std::size_t from = i;
    std::uint32_t code = 0;
    const bool whole = next_code_point(text, &i, &code);
    const bool shown = whole && code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0) && (code < 0x80 || utf8);
    if (shown)
      out.append(text.substr(from, i - from));
    else
      out += '?';
  }
  return out;
}

}  // namespace pelko
