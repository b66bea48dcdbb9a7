#include "squeeze/header_squeeze.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text_rules.h"
#include "squeeze/cr_lines.h"

namespace pelko {
namespace {

constexpr std::size_t kLongestKeptIndent = 5;  // a continuation line is longer
constexpr std::string_view kContinuationIndent = "   ";

bool same_but_for_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_case_of(a[i]) != upper_case_of(b[i])) return false;
  return true;
}

// Whether `a` and `b` are one or two letters apart, letter case aside: a
// letter more, less or other, or two letters swapped, once or twice.
bool one_or_two_letters_off(std::string_view a, std::string_view b) {
  constexpr std::size_t kLongest = 40;
  if (a.size() > kLongest || b.size() > kLongest || a.size() + 2 < b.size() || b.size() + 2 < a.size()) return false;
  // The edit distance with swaps, row by row, given up once it passes 2.
  std::array<std::array<std::uint8_t, kLongest + 1>, 3> rows{};
  for (std::size_t j = 0; j <= b.size(); ++j) rows[0][j] = static_cast<std::uint8_t>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    auto& row = rows[i % 3];
    const auto& up = rows[(i + 2) % 3];
    const auto& up2 = rows[(i + 1) % 3];
    row[0] = static_cast<std::uint8_t>(i);
    std::uint8_t least = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = upper_case_of(a[i - 1]) == upper_case_of(b[j - 1]);
      std::uint8_t d = std::min({static_cast<std::uint8_t>(up[j] + 1), static_cast<std::uint8_t>(row[j - 1] + 1),
                                 static_cast<std::uint8_t>(up[j - 1] + (same ? 0 : 1))});
      if (i > 1 && j > 1 && upper_case_of(a[i - 1]) == upper_case_of(b[j - 2]) &&
          upper_case_of(a[i - 2]) == upper_case_of(b[j - 1]))
        d = std::min(d, static_cast<std::uint8_t>(up2[j - 2] + 1));
      row[j] = d;
      least = std::min(least, d);
    }
    if (least > 2) return false;
  }
  const std::uint8_t distance = rows[a.size() % 3][b.size()];
  return distance >= 1 && distance <= 2;
}

// The field name a header line begins with, its colon included ("" when it
// has none within `longest` bytes).
std::string_view field_name(std::string_view line, std::size_t longest) {
  const std::size_t colon = line.substr(0, longest).find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon + 1);
}

// A kept header line that begins with a keyword that has dropped nothing
// yet, in another letter case, or whose field name is a letter or two off a
// keyword that names a field ("Recieved:" for "Received:"): counted for the
// warning, by the first such spelling.
void note_other_case(std::string_view line, const StripList& strip, const KeywordTally& tally,
                     std::array<std::string_view, kStripSlots>& spelling,
                     std::array<std::uint64_t, kStripSlots>& lines) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(strip.count); ++i) {
    const std::string& keyword = strip.keywords[i];
    if (tally.dropped[i] != 0 || keyword.empty()) continue;
    const std::string_view known = !spelling[i].empty() ? spelling[i] : std::string_view(tally.other_case[i]);
    if (!known.empty()) {
      if (line.starts_with(known)) {
        spelling[i] = known;
        ++lines[i];
      }
      continue;
    }
    if (line.size() >= keyword.size() && upper_case_of(line.front()) == upper_case_of(keyword.front()) &&
        same_but_for_case(line.substr(0, keyword.size()), keyword)) {
      spelling[i] = line.substr(0, keyword.size());
      ++lines[i];
      continue;
    }
    // (Only a keyword of a whole field name, and one of some letters: "X-"
    // is a prefix by choice.)
    constexpr std::size_t kShortestField = 5;
    if (keyword.size() < kShortestField || keyword.back() != ':') continue;
    const std::string_view field = field_name(line, keyword.size() + 3);
    if (!field.empty() && upper_case_of(field.front()) == upper_case_of(keyword.front()) &&
        one_or_two_letters_off(field, keyword)) {
      spelling[i] = field;
      ++lines[i];
    }
  }
}

// Keeps `line` in the table behind the marker line; false when it does not
// take another line.
bool keep_line(std::string_view line, LineTable* table) {
  if (table->used == 0) table->slots[static_cast<std::size_t>(table->used++)] = kMarkerLine;
  if (table->used == kLineSlots) return false;
  table->slots[static_cast<std::size_t>(table->used++)] = line;
  ++table->kept_lines;
  return true;
}

// Keeps `rest`, the lines behind the header block's empty line (its last one
// ended by the end of the text), in one slot, as keep_line() would keep each
// of them in turn; false when the table does not take them all.
bool keep_rest(std::string_view rest, LineTable* table) {
  const std::size_t lines = count_crs(rest) + 1;
  if (static_cast<std::size_t>(table->used) + lines > kLineSlots) return false;
  table->slots[static_cast<std::size_t>(table->used++)] = rest;
  table->kept_lines += static_cast<int>(lines);
  return true;
}

bool is_marker(std::string_view line) {
  return !line.empty() && line.front() == '\x01' && line.size() >= 5 && line.substr(line.size() - 5) == "PELKO";
}

}  // namespace

bool is_continuation_line(std::string_view line) {
  return line.size() > kLongestKeptIndent && line.substr(0, 3) == kContinuationIndent;
}

KeywordWords keyword_words(const StripList& strip) {
  KeywordWords w;
  w.count = strip.count;
  for (std::size_t i = 0; i < static_cast<std::size_t>(strip.count); ++i) {
    const std::string& keyword = strip.keywords[i];
    const std::size_t n = keyword.size();
    std::memcpy(&w.head[i], keyword.data(), std::min<std::size_t>(n, 8));
    unsigned char mask[8] = {};  // over the bytes the keyword has, in either byte order
    std::memset(mask, 0xFF, std::min<std::size_t>(n, 8));
    std::memcpy(&w.head_mask[i], mask, 8);
    if (n > 8) std::memcpy(&w.tail[i], keyword.data() + n - 8, 8);
    w.size[i] = static_cast<std::uint32_t>(n);
    w.text[i] = keyword.data();
  }
  return w;
}

int keyword_at(std::string_view line, const KeywordWords& w) {
  if (line.size() < 8) {
    for (int i = 0; i < w.count; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (line.size() >= w.size[k] && std::memcmp(line.data(), w.text[k], w.size[k]) == 0) return i;
    }
    return -1;
  }
  // The first eight bytes, masked to a shorter keyword's, then the last
  // eight, which overlap them for a keyword of 9 to 15 bytes, then any
  // bytes between.
  std::uint64_t head = 0;
  std::memcpy(&head, line.data(), 8);
  for (int i = 0; i < w.count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const std::size_t n = w.size[k];
    if (((head ^ w.head[k]) & w.head_mask[k]) != 0 || line.size() < n) continue;
    if (n <= 8) return i;
    std::uint64_t tail = 0;
    std::memcpy(&tail, line.data() + n - 8, 8);
    if (tail != w.tail[k]) continue;
    if (n <= 16 || std::memcmp(line.data() + 8, w.text[k] + 8, n - 16) == 0) return i;
  }
  return -1;
}

bool begins_with_header_field(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) break;
    ++at;
  }
  return at > 0 && at < text.size() && text[at] == ':';
}

Squeezed squeeze_text(std::string_view text, const StripList& strip, LineTable* table, KeywordTally* tally) {
  // This block's share of the tally, kept apart until the caller takes it.
  std::array<std::uint64_t, kStripSlots> keyword_lines{}, other_case_lines{};
  std::array<std::string_view, kStripSlots> other_case{};
  if (tally != nullptr) tally->text_pending = false;
  Squeezed squeezed;
  table->used = 0;
  table->kept_lines = 0;
  // The NUL ends the text, and the end of the text acts as one; either way
  // it ends the last line.
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  const KeywordWords words = keyword_words(strip);
  CrLines lines{text};
  std::string_view line;
  // The lines of the header block; the empty line that ends it is kept, and
  // every line behind it as it stands, in one slot.
  while (next_cr_line(&lines, &line)) {
    if (is_marker(line)) return {SqueezeResult::kAlreadySqueezed, false, squeezed.dropped_lines};
    bool kept = true;
    if (line.empty()) {
      kept = keep_line(line, table) && (lines.done || keep_rest(text.substr(lines.next), table));
    } else if (const int keyword = is_continuation_line(line) ? -1 : keyword_at(line, words);
               keyword >= 0 || is_continuation_line(line)) {
      squeezed.dropped = true;
      ++squeezed.dropped_lines;
      if (keyword >= 0) ++keyword_lines[static_cast<std::size_t>(keyword)];
      continue;
    } else {
      if (tally != nullptr) note_other_case(line, strip, *tally, other_case, other_case_lines);
      kept = keep_line(line, table);
    }
    if (!kept) {
      squeezed.result = SqueezeResult::kTableFull;
      return squeezed;
    }
    if (line.empty()) break;
  }
  if (tally != nullptr) {
    tally->text_pending = true;
    tally->text_dropped = keyword_lines;
    tally->text_other_case_lines = other_case_lines;
    tally->text_other_case = other_case;
  }
  return squeezed;
}

void take_text_tally(KeywordTally* tally) {
  if (!tally->text_pending) return;
  tally->text_pending = false;
  ++tally->messages;
  for (std::size_t i = 0; i < kStripSlots; ++i) {
    tally->dropped[i] += tally->text_dropped[i];
    if (tally->text_other_case_lines[i] == 0) continue;
    if (tally->other_case[i].empty()) tally->other_case[i] = std::string(tally->text_other_case[i]);
    tally->other_case_lines[i] += tally->text_other_case_lines[i];
  }
}

}  // namespace pelko
