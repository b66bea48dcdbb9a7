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

// The bytes of a kept run as the journal and the undo archive keep it: its
// start in the old extent and its length, 4 bytes each, low byte first.
inline constexpr std::size_t kKeptRunSize = 8;

struct KeptRun {
  std::uint32_t start = 0, length = 0;
};

// Appends the kept runs of `table` behind the marker line (views into
// `old_extent`), as the new extent is composed, to *out. Returns how many.
std::uint32_t put_kept_runs(const LineTable& table, std::string_view old_extent, std::string* out);

// The kept runs of a text as put_kept_runs() writes them, made once for
// the journal's record of it and the archive's.
struct KeptRunBytes {
  std::string bytes;
  std::uint32_t count = 0;
};
void make_kept_run_bytes(const LineTable& table, std::string_view old_extent, KeptRunBytes* runs);

// The kept run `i` of `runs` as put_kept_runs() wrote them.
KeptRun kept_run_at(const char* runs, std::uint32_t i);

// The same from `count` kept runs as the journal and the undo archive keep
// them (each its start in `old` and its length, 4 bytes each, low byte
// first): the marker line and a CR, each run of `old` and a CR, NULs to
// old's size. Returns false when the runs do not fit `old` with a NUL
// behind them.
// append_extent_from_runs() appends it to *extent instead (leaving it as it
// was when they do not fit).
[[nodiscard]] bool append_extent_from_runs(const char* runs, std::uint32_t count, std::string_view old,
                                           std::string* extent);
[[nodiscard]] bool compose_extent_from_runs(const char* runs, std::uint32_t count, std::string_view old,
                                            std::string* extent);

}  // namespace pelko
