// The header squeeze: which lines of a message's header block are dropped.
//
// The header block ends at its first empty line, which is kept. In the block
// a line is dropped when it is a folded continuation (longer than 5 bytes and
// beginning with three blanks) or begins with a keyword of the strip list
// (case-sensitive); a line holding the marker means the message was squeezed
// before and is left alone. Lines after the block are always kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "squeeze/line_table.h"
#include "squeeze/strip_list.h"

namespace pelko {

// What the keywords did over the header blocks squeezed, for the warnings
// that a keyword drops nothing.
struct KeywordTally {
  std::uint64_t messages = 0;                        // header blocks squeezed whole
  std::array<std::uint64_t, kStripSlots> dropped{};  // lines each keyword dropped (the first it begins with)
  // For a keyword that has dropped nothing so far: the first spelling in
  // another letter case that began a header line, and the lines it began.
  std::array<std::string, kStripSlots> other_case{};
  std::array<std::uint64_t, kStripSlots> other_case_lines{};
};

enum class SqueezeResult {
  kDone,
  kAlreadySqueezed,  // the header block holds the marker line
  kTableFull,        // a 1000th line was to be kept (error 9 for the caller)
};

// The two rules of the header block, for every line but the empty one that
// ends it: a folded continuation is dropped whatever the keywords; a line
// that begins with a keyword's bytes, case kept, is dropped.
bool is_continuation_line(std::string_view line);
bool begins_with_keyword(std::string_view line, const StripList& strip);

// The index of the first keyword that `line` begins with, or -1.
int keyword_at(std::string_view line, const StripList& strip);

// What the squeeze of one text came to.
struct Squeezed {
  SqueezeResult result = SqueezeResult::kDone;
  bool dropped = false;   // a line was dropped and the marker was not found: the message is to be rewritten
  int dropped_lines = 0;  // the lines dropped
};

// Splits `text` (the bytes from the text offset up to and including the
// first NUL, or up to the end of the file: the end then acts as the NUL) into
// lines ended by CR or NUL, and fills `table` with the marker line and the
// lines to keep. *tally, when given, takes what the keywords did in this
// header block when the squeeze is done.
// REQUIRES: no byte of `text` but the last is NUL; `text` outlives the use
// of `table`.
Squeezed squeeze_text(std::string_view text, const StripList& strip, LineTable* table, KeywordTally* tally = nullptr);

}  // namespace pelko
