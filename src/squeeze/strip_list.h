// The strip list: the keywords of PELKO.DAT. A header line that begins with
// one of them is dropped by the squeeze.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_name.h"

namespace pelko {

inline constexpr int kStripSlots = 10;   // the table has 10 slots...
inline constexpr int kMaxKeywords = 7;   // ...of which at most 7 are filled

struct StripList {
  std::array<std::string, kStripSlots> keywords;  // slot i at index i - 1
  std::array<std::int16_t, kStripSlots> lengths{};
  std::int16_t count = 0;
};

// Adds one line of PELKO.DAT: blanks trimmed, an empty line skipped, the
// keyword stored as written. Returns false once the list is full and the
// line was dropped: reading stops there.
bool add_strip_line(std::string line, StripList* list);

// Loads strip_dir + "PELKO.DAT" into *list. On failure (the file cannot be
// opened or read) the run ends through an error stop.
void load_strip_list(const FileSystemView& files, const std::string& strip_dir, StripList* list);

}  // namespace pelko
