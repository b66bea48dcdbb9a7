// The lines of a message text: each ended by a CR, the last one by the end
// of the text (a text that ends in a CR has an empty last line).
#pragma once

#include <cstring>
#include <string_view>

namespace pelko {

struct CrLines {
  std::string_view text;
  std::size_t next = 0;  // where the next line begins
  bool done = false;     // the last line was taken
};

// Takes the next line (without its CR) into *line, and tells in *ended_by_cr
// whether a CR ended it. Returns false once every line was taken.
inline bool next_cr_line(CrLines* lines, std::string_view* line, bool* ended_by_cr = nullptr) {
  if (lines->done) return false;
  const std::string_view text = lines->text;
  const std::size_t start = lines->next;
  const void* cr = start < text.size() ? std::memchr(text.data() + start, '\r', text.size() - start) : nullptr;
  const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
  *line = text.substr(start, end - start);
  if (ended_by_cr) *ended_by_cr = cr != nullptr;
  lines->next = end + 1;
  lines->done = cr == nullptr;
  return true;
}

}  // namespace pelko
