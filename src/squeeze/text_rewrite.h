// Composing the rewritten extent of a squeezed message.
#pragma once

#include <cstdint>
#include <string>

#include "squeeze/line_table.h"

namespace pelko {

// The bytes the kept lines take when written back: each slot and a CR.
std::uint64_t kept_size(const LineTable& table);

// Composes the new extent of `old_size` bytes into *extent: the kept lines,
// each followed by a CR, then NUL bytes to the end of the old extent. Returns
// false, leaving *extent empty, when at least one line is kept and the lines
// would reach or pass `old_size`: such a message is left as it was.
[[nodiscard]] bool compose_extent(const LineTable& table, std::uint64_t old_size, std::string* extent);

}  // namespace pelko
