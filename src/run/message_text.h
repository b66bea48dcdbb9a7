// The steps through one chosen message's text in MSG.BBS: measure, squeeze,
// compose. Each starts at the message's text offset by itself; no file
// position carries over.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/file.h"
#include "run/run_state.h"
#include "squeeze/strip_list.h"

namespace pelko {

// The longest text that is squeezed; a longer one is passed over.
inline constexpr std::uint64_t kLongestText = 9999;

// Sets message.old_size to the bytes of its text in `text_file` (its NUL
// included) and shows it. A text offset of 2,147,483,647 or more ends the
// run (error 63).
void measure_text(File& text_file, CurrentMessage& message, Console& console);

// Makes message.text view its text (no more than kLongestText + 1 bytes).
void read_current_text(File& text_file, CurrentMessage& message);

// Squeezes the text that message.text views by `list` (PELKO.DAT's, or the
// keywords pelko-check suggests) into message.line_table, and sets
// message.dropped and message.already_squeezed. What each keyword dropped
// goes into *tally, when given (over the pass a run makes, not over
// pelko-check's pass with the keywords it suggests). A text with more than
// 999 lines to keep ends the run (error 9) before anything of it is written.
void squeeze_current_text(CurrentMessage& message, const StripList& list, KeywordTally* tally);

// Counts the squeezed text into `totals` when it lies on the Internet board
// `board` and was not squeezed before, for the warning of a board of local
// messages: whether it begins with an Internet header field.
void count_board_text(const CurrentMessage& message, std::int16_t board, RunTotals& totals);

// Composes the extent of the kept lines (NUL padding behind them) into
// message.extent and sets message.new_size. Returns false, and the message
// is left as it is, when the kept lines do not fit into the old extent with
// at least one NUL behind them, or when the text changed since it was
// measured.
[[nodiscard]] bool compose_rewrite(CurrentMessage& message);

}  // namespace pelko
