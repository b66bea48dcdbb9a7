/*
 * Turns numbers into text through a picture. The formatter walks the picture from left to right,
 * copying literal text and handing each field's value to render, which writes digits backwards
 * from the end of a buffer. The field's width then decides between filling with blanks and the "%"
 * form.
 */
#include "display/picture.h"

#include <algorithm>

namespace pelko {
namespace {

// Renders `value` into the end of `buffer`; returns where the text starts.
char* render(std::int64_t value, bool grouping, char* end) {
  // Negating as unsigned keeps the lowest 64-bit value defined, whose magnitude has no signed
  // form.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* p = end;
  int digits = 0;
  do {
    // For 1234 the comma goes in after 4, 3 and 2, before the 1.
    if (grouping && digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

}  // namespace

bool format_picture(std::string_view picture, std::initializer_list<std::int64_t> values, std::string* out) {
  out->clear();
  if (picture.find('#') == std::string_view::npos) return false;
  const std::int64_t* next = values.begin();
  std::size_t i = 0;
  while (i < picture.size()) {
    if (picture[i] != '#') {  // literal text, up to the next field
      const std::size_t field = std::min(picture.find('#', i), picture.size());
      out->append(picture.substr(i, field - i));
      i = field;
      continue;
    }
    std::size_t end = i;
    bool grouping = false;
    while (end < picture.size() && (picture[end] == '#' || picture[end] == ',')) grouping |= picture[end++] == ',';
    if (next == values.end()) break;
    // The longest result is 26 characters: 19 digits, 6 commas and a sign.
    char buffer[32];
    const char* text = render(*next++, grouping, buffer + sizeof buffer);
    const std::size_t length = static_cast<std::size_t>(buffer + sizeof buffer - text);
    const std::size_t width = end - i;
    if (length <= width)
      out->append(width - length, ' ').append(text, length);
    else
      out->append("%").append(text, length);
    i = end;
  }
  return true;
}

std::string grouped_number(std::int64_t value) {
  std::string out;
  (void)format_picture("#,###,###,###,###,###,###", {value}, &out);
  // The picture is 25 wide, enough for 19 digits and 6 commas; the fill in front is dropped here.
  out.erase(0, out.find_first_not_of(' '));
  return out;
}

}  // namespace pelko
