// The strip list: the keywords of PELKO.DAT. A header line that begins with
// one of them is dropped by the squeeze.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelko {

inline constexpr int kStripSlots = 10;  // the table has 10 slots...
inline constexpr int kMaxKeywords = 7;  // ...of which at most 7 are filled

struct StripList {
  std::array<std::string, kStripSlots> keywords;  // slot i at index i - 1
  std::int16_t count = 0;

  // What the loading saw, for the lines that tell a sysop about the file.
  std::string name, host_path;     // PELKO.DAT as the run named it, and its host path
  int keywords_past_the_last = 0;  // keyword lines after the seventh, which are not used
  bool byte_order_mark = false;    // the file begins with a UTF-8 byte-order mark (read past)
  bool utf16 = false;              // the file begins with a UTF-16 byte-order mark (read past)
};

// Whether a keyword holds a LF byte: the file was written with LF line ends,
// and such a keyword can never match a header line.
bool has_lf_keyword(const StripList& list);

// Adds one line of PELKO.DAT: blanks trimmed, an empty line skipped, the
// keyword stored as written. Returns false once the list is full and the
// line was dropped: reading stops there.
bool add_strip_line(std::string line, StripList* list);

}  // namespace pelko
