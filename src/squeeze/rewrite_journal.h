// The rewrite journal, PELKO.JNL beside the log: before a message's extent
// is written over, the extent as it was and as it will be go into the
// journal in one write. A run killed inside the write to MSG.BBS (the system
// may then have written only its first pages) leaves the record behind, and
// the next run puts the message back as it was.
//
// Layout: "PELKOJNL", the text offset (8 bytes, low byte first), the extent
// size (8 bytes), a check sum of all that follows it (8 bytes), the old
// extent, the new extent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "squeeze/text_reader.h"

namespace pelko {

// Composes into *record the journal record of the rewrite of the extent at
// `offset` from `old_extent` to `new_extent` (of the same size).
void compose_journal_record(std::uint64_t offset, std::string_view old_extent, std::string_view new_extent,
                            std::string* record);

// Records the rewrite of the extent at `offset` from `old_extent` to
// `new_extent` (of the same size). Returns 0 or the write's error number.
[[nodiscard]] int journal_rewrite(File& journal, std::uint64_t offset, std::string_view old_extent,
                                  std::string_view new_extent, std::string* buffer);

enum class Recovery {
  kNothing,       // no record, or its message wholly old or wholly new
  kPutBack,       // the message was half written and is (or would be made) whole and old again
  kUnrecognised,  // the extent is neither: the base changed since; left alone
};

// Looks at the journal's record and, unless `look_only`, puts a
// half-written message back. Returns 0 or the error number of a read or
// write.
[[nodiscard]] int recover_rewrite(File& journal, File& text, TextWindow& window, Recovery* recovery,
                                  bool look_only = false);

// Empties the journal.
[[nodiscard]] int clear_journal(File& journal);

}  // namespace pelko
