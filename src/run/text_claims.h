// A chosen text is rewritten only when its old extent is its own: a first
// look at MSGHDR.BBS before the pass finds where every record's text
// begins, and a text that another record's text begins in, that begins in
// another's, that another record names too, or that runs to the end of a
// cut MSG.BBS with no NUL is left alone and told of, as a damaged base
// would have it. Nothing of the base is repaired.
#pragma once

#include "run/run_state.h"
#include "squeeze/text_starts.h"

namespace pelko {

// The first look: run.base.text_starts from every record of MSGHDR.BBS
// that is not all NULs. Records whose text offset lies past the end of
// MSG.BBS (it was cut short, or lost its end) are a warning.
void look_at_text_starts(RunState& run);

// Header records are named by number, this many, then counted.
inline constexpr std::size_t kRecordsNamed = 5;

// "3 records (12, 13 and 14)", "7 records (1, 2, 3, 4, 5 and 2 more)": the
// first records of `count` (no more than kRecordsNamed of them).
std::string named_records(const std::vector<std::uint32_t>& first, std::uint64_t count);

// The warning of records whose text offset lies past the end of MSG.BBS,
// `text_file_size` bytes long, as pelko-check and a run tell it.
void tell_of_offsets_past_the_end(RunState& run, const std::vector<std::uint32_t>& first, std::uint64_t count,
                                  std::uint64_t text_file_size);

// Notes whether the byte before the message's text is a NUL, before the
// text is measured (the window then holds both).
void look_behind_text(File& text_file, CurrentMessage& message);

// Whether the measured text begins inside another record's extent: the
// nearest text start before it, when no NUL lies between the two. Reads
// MSG.BBS (the window moves): before the text is read to be squeezed.
ClaimJudgement claim_behind_text(File& text_file, const TextStarts& starts, CurrentMessage& message);

// What stands in the way of rewriting the message's text, as read and
// measured: `behind` (from claim_behind_text) or what its extent holds.
ClaimJudgement claim_of_text(TextStarts& starts, const CurrentMessage& message, const ClaimJudgement& behind);

// Counts a text left alone for `why`, with a closing line that names the
// message, the other record and why: "message 12 (header record 12) "
// `outcome` ": ...".
void tell_of_text_left_alone(RunState& run, const ClaimJudgement& why, std::string_view outcome = "was left alone");

}  // namespace pelko
