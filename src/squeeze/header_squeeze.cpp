#include "squeeze/header_squeeze.h"

#include <cstring>

namespace pelko {
namespace {

constexpr char kCr = '\r';
constexpr std::size_t kLongestKeptIndent = 5;  // a continuation line is longer
constexpr std::string_view kContinuationIndent = "   ";

bool is_marker(std::string_view line) {
  return !line.empty() && line.front() == '\x01' && line.size() >= 5 && line.substr(line.size() - 5) == "PELKO";
}

}  // namespace

bool is_continuation_line(std::string_view line) {
  return line.size() > kLongestKeptIndent && line.substr(0, 3) == kContinuationIndent;
}

bool begins_with_keyword(std::string_view line, const StripList& strip) {
  for (int i = 0; i < strip.count; ++i) {
    const std::string& keyword = strip.keywords[static_cast<std::size_t>(i)];
    // The first byte first: most lines begin with no keyword's.
    if (keyword.empty()) return true;
    if (line.size() >= keyword.size() && line.front() == keyword.front() &&
        std::memcmp(line.data(), keyword.data(), keyword.size()) == 0)
      return true;
  }
  return false;
}

SqueezeResult squeeze_text(std::string_view text, const StripList& strip, LineTable* table, bool* dropped,
                           int* dropped_lines) {
  int ignored = 0;
  int& drops = dropped_lines ? *dropped_lines : ignored;
  drops = 0;
  *dropped = false;
  table->used = 0;
  // The NUL ends the text, and the end of the text acts as one; either way
  // it ends the last line.
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  bool in_header = true;
  std::size_t start = 0;
  for (;;) {
    const void* cr = start < text.size() ? std::memchr(text.data() + start, kCr, text.size() - start) : nullptr;
    const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    const std::string_view line = text.substr(start, end - start);

    bool keep = true;
    if (in_header) {
      if (is_marker(line)) {
        *dropped = false;
        return SqueezeResult::kAlreadySqueezed;
      }
      if (line.empty()) {
        in_header = false;
      } else if (is_continuation_line(line) || begins_with_keyword(line, strip)) {
        keep = false;
        *dropped = true;
        ++drops;
      }
    }
    if (keep) {
      if (table->used == 0) table->slots[static_cast<std::size_t>(table->used++)] = kMarkerLine;
      if (table->used == kLineSlots) return SqueezeResult::kTableFull;
      table->slots[static_cast<std::size_t>(table->used++)] = line;
    }
    if (cr == nullptr) return SqueezeResult::kDone;
    start = end + 1;
  }
}

}  // namespace pelko
