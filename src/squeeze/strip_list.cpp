/*
 * Fills the keyword table line by line and searches its filled slots for a LF.
 */
#include "squeeze/strip_list.h"

#include "platform/text_rules.h"

namespace pelko {

bool add_strip_line(std::string line, StripList* list) {
  trim_blanks(line);
  if (line.empty()) return true;
  if (++list->count > kMaxKeywords) {
    // An eighth keyword raised the count to 8; back at 7, it still bounds the filled slots.
    list->count = kMaxKeywords;
    return false;
  }
  const std::size_t slot = static_cast<std::size_t>(list->count - 1);
  list->keywords[slot] = std::move(line);
  return true;
}

bool has_lf_keyword(const StripList& list) {
  for (int i = 0; i < list.count; ++i)
    if (list.keywords[static_cast<std::size_t>(i)].find('\n') != std::string::npos) return true;
  return false;
}

}  // namespace pelko
