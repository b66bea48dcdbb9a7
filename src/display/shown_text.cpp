#include "display/shown_text.h"

#include <cstdio>

#include "display/picture.h"
#include "platform/terminal.h"

namespace pelko {

std::string figure(std::uint64_t n) { return grouped_number(static_cast<std::int64_t>(n)); }

std::string shown_text(std::string_view bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up would otherwise compare as negative.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else if (utf8) {
      out += cp437_glyph(byte);
    } else {
      out += ascii_stand_in(byte);
    }
  }
  return out;
}

std::string shown_keyword(std::string_view keyword) {
  std::string out;
  for (char c : keyword) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte > 0x7E) {
      // Four characters and the closing null fit.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace pelko
