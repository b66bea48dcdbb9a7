// The line table: the lines of the message being squeezed that are kept,
// behind the marker line in slot 1.
#pragma once

#include <array>
#include <string_view>

namespace pelko {

inline constexpr int kLineSlots = 1000;

// The marker line: byte 1 followed by "PELKO". A message whose header block
// holds it was squeezed before.
inline constexpr std::string_view kMarkerLine{"\x01PELKO", 6};

// What the squeeze of a header block alone (its lines and the empty line
// that ends it) adds to the bytes it keeps: the marker line and its CR, and
// one more empty line that stands for the last line's CR.
inline constexpr std::size_t kHeaderBlockSqueezeAdds = kMarkerLine.size() + 2;

// Slot i at index i - 1. The slots view the text as read for the squeeze;
// they stay valid until that text is read again. A run keeps every line
// after the header block's empty line as it stands, so the last slot holds
// all of them, with the CRs between them: each slot is written back with a
// CR behind it either way. `kept_lines` counts the lines the slots hold, the
// marker line not among them.
struct LineTable {
  std::array<std::string_view, kLineSlots> slots{};
  int used = 0;
  int kept_lines = 0;
};

}  // namespace pelko
