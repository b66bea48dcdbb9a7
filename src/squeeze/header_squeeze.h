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

// What the keywords did over the header blocks of the messages a run
// rewrites, for the warnings that a keyword drops nothing. A squeeze leaves
// its text's share apart; take_text_tally() adds it once the message is
// known to be rewritten (a text with nothing to drop, or whose kept lines
// would not fit, is left as it is night after night and tells nothing).
struct KeywordTally {
  std::uint64_t messages = 0;                        // header blocks taken
  std::array<std::uint64_t, kStripSlots> dropped{};  // lines each keyword dropped (the first it begins with)
  // For a keyword that has dropped nothing so far: the first spelling in
  // another letter case that began a header line, and the lines it began.
  std::array<std::string, kStripSlots> other_case{};
  std::array<std::uint64_t, kStripSlots> other_case_lines{};

  // The last squeezed text's share (views into its text).
  bool text_pending = false;
  std::array<std::uint64_t, kStripSlots> text_dropped{}, text_other_case_lines{};
  std::array<std::string_view, kStripSlots> text_other_case{};
};

// Adds the last squeezed text's share to the tally.
// REQUIRES: that text is still where the squeeze read it.
void take_text_tally(KeywordTally* tally);

enum class SqueezeResult {
  kDone,
  kAlreadySqueezed,  // the header block holds the marker line
  kTableFull,        // a 1000th line was to be kept (error 9 for the caller)
};

// The two rules of the header block, for every line but the empty one that
// ends it: a folded continuation is dropped whatever the keywords; a line
// that begins with a keyword's bytes, case kept, is dropped.
bool is_continuation_line(std::string_view line);

// A strip list's keywords as words to compare a header line's first and
// last bytes with, eight at a time: every header line of a text is looked
// at with each keyword, and most keywords are shorter than 17 bytes.
struct KeywordWords {
  int count = 0;
  std::array<std::uint64_t, kStripSlots> head{}, head_mask{}, tail{};
  std::array<std::uint32_t, kStripSlots> size{};
  std::array<const char*, kStripSlots> text{};
};

// REQUIRES: `strip` outlives the use of the result.
KeywordWords keyword_words(const StripList& strip);

// The index of the first keyword that `line` begins with, or -1.
int keyword_at(std::string_view line, const KeywordWords& words);

// Whether the text's first line is an Internet header field: a name of
// letters, digits and "-", then ":" (as "Path: a!b" or "Received: from x").
// A message that came in from the Internet begins with one; a message
// written on the board mostly does not.
bool begins_with_header_field(std::string_view text);

// What the squeeze of one text came to.
struct Squeezed {
  SqueezeResult result = SqueezeResult::kDone;
  bool dropped = false;   // a line was dropped and the marker was not found: the message is to be rewritten
  int dropped_lines = 0;  // the lines dropped
};

// Splits `text` (the bytes from the text offset up to and including the
// first NUL, or up to the end of the file: the end then acts as the NUL) into
// lines ended by CR or NUL, and fills `table` with the marker line and the
// lines to keep (those behind the header block in one slot, line_table.h).
// *tally, when given, keeps what the keywords did in this header block
// apart, for take_text_tally().
// REQUIRES: no byte of `text` but the last is NUL; `text` outlives the use
// of `table`.
Squeezed squeeze_text(std::string_view text, const StripList& strip, LineTable* table, KeywordTally* tally = nullptr);

}  // namespace pelko
