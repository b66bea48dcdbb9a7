/*
 * Copies the bytes one by one, testing each LF against its predecessor, which *last carries
 * between calls.
 */
#include "platform/line_ends.h"

namespace pelko {

std::string with_crlf_line_ends(std::string_view bytes, char* last) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 16);
  for (const char c : bytes) {
    if (c == '\n' && *last != '\r') text.push_back('\r');
    text.push_back(c);
    *last = c;
  }
  return text;
}

}  // namespace pelko
