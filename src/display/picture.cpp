#include "display/picture.h"

namespace pelko {
namespace {

std::string render(std::int64_t value, bool grouping) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (grouping && i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return value < 0 ? "-" + text : text;
}

}  // namespace

bool format_picture(std::string_view picture, std::initializer_list<std::int64_t> values, std::string* out) {
  out->clear();
  if (picture.find('#') == std::string_view::npos) return false;
  const std::int64_t* next = values.begin();
  std::size_t i = 0;
  while (i < picture.size()) {
    if (picture[i] != '#') {
      *out += picture[i++];
      continue;
    }
    std::size_t end = i;
    bool grouping = false;
    while (end < picture.size() && (picture[end] == '#' || picture[end] == ',')) grouping |= picture[end++] == ',';
    if (next == values.end()) break;
    const std::string text = render(*next++, grouping);
    const std::size_t width = end - i;
    if (text.size() <= width)
      out->append(width - text.size(), ' ').append(text);
    else
      out->append("%").append(text);
    i = end;
  }
  return true;
}

}  // namespace pelko
