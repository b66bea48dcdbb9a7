// The header squeeze: which lines of a message's header block are dropped.
//
// The header block ends at its first empty line, which is kept. In the block
// a line is dropped when it is a folded continuation (longer than 5 bytes and
// beginning with three blanks) or begins with a keyword of the strip list
// (case-sensitive); a line holding the marker means the message was squeezed
// before and is left alone. Lines after the block are always kept.
#pragma once

#include <string_view>

#include "squeeze/line_table.h"
#include "squeeze/strip_list.h"

namespace pelko {

enum class SqueezeResult {
  kDone,
  kAlreadySqueezed,  // the header block holds the marker line
  kTableFull,        // a 1000th line was to be kept (error 9 for the caller)
};

// Splits `text` (the bytes from the text offset up to and including the
// first NUL, or up to the end of the file: the end then acts as the NUL) into
// lines ended by CR or NUL, and fills `table` with the marker line and the
// lines to keep. *dropped tells whether the message is to be rewritten: a
// line was dropped and the marker was not found. *dropped_lines, when
// given, counts the lines dropped.
// REQUIRES: no byte of `text` but the last is NUL; `text` outlives the use
// of `table`.
// The two rules of the header block, for every line but the empty one that
// ends it: a folded continuation is dropped whatever the keywords; a line
// that begins with a keyword's bytes, case kept, is dropped.
bool is_continuation_line(std::string_view line);
bool begins_with_keyword(std::string_view line, const StripList& strip);

SqueezeResult squeeze_text(std::string_view text, const StripList& strip, LineTable* table, bool* dropped,
                           int* dropped_lines = nullptr);

}  // namespace pelko
