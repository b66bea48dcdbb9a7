// The text rules that the whole program shares: upper case changes the
// letters a-z only, and trimming removes blanks (0x20) only, never tabs.
#pragma once

#include <algorithm>
#include <string>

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

}  // namespace pelko
