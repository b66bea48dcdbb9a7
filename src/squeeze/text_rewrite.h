// Composing the rewritten extent of a squeezed message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "squeeze/line_table.h"

namespace pelko {

// The kept lines of a table from slot `next` on, joined into runs where one
// follows the other in the text with a CR between them: a run is written
// back as one piece, and a CR behind it.
struct KeptRuns {
  const LineTable* table;
  int next = 0;
};

// Takes the next run into *run; false once every slot was taken.
bool next_kept_run(KeptRuns* runs, std::string_view* run);

// The bytes the kept lines take when written back: each slot and a CR.
std::uint64_t kept_size(const LineTable& table);

// Whether the kept lines leave room for at least one NUL in an extent of
// `old_size` bytes (when every line is dropped, the extent is NULs only).
bool kept_lines_fit(const LineTable& table, std::uint64_t old_size);

// Composes the new extent of `old_size` bytes into *extent: the kept lines,
// each followed by a CR, then NUL bytes to the end of the old extent. Returns
// false, leaving *extent empty, when at least one line is kept and the lines
// would reach or pass `old_size`: such a message is left as it was.
[[nodiscard]] bool compose_extent(const LineTable& table, std::uint64_t old_size, std::string* extent);

}  // namespace pelko
