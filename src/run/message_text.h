// The steps through one chosen message's text in MSG.BBS: measure, squeeze,
// compose and rewrite. Each starts at the message's text offset by itself; no
// file position carries over.
#pragma once

#include "run/run_state.h"

namespace pelko {

// The longest text that is squeezed; a longer one is passed over.
inline constexpr std::uint64_t kLongestText = 9999;

// Sets run.message.old_size to the bytes of the current text (its NUL included) and
// shows it. A text offset of 2,147,483,647 or more ends the run (error 63).
void measure_text(RunState& run);

// Makes run.message.text view the current text (no more than kLongestText + 1 bytes).
void read_current_text(RunState& run);

// Squeezes the current text into run.message.line_table and sets run.message.dropped. A text
// with more than 999 lines to keep ends the run (error 9) before anything of
// it is written.
void strip_header(RunState& run);

// How a squeeze counts: over the pass a run makes, what the keywords of
// PELKO.DAT dropped is tallied and the texts of the Internet board are
// counted (for the warning of a board of local messages); over
// pelko-check's pass with the keywords it suggests, neither.
enum class SqueezeCount { kCounted, kNotCounted };

// The same for the text that run.message.text views already, by `list`
// (PELKO.DAT's, or the keywords pelko-check suggests).
void squeeze_current_text(RunState& run, const StripList& list, SqueezeCount count);

// Composes the extent of the kept lines (NUL padding behind them) into
// run.message.extent and sets run.message.new_size. Returns false, and the message is left
// as it is, when the kept lines do not fit into the old extent with at least
// one NUL behind them, or when the text changed since it was measured.
[[nodiscard]] bool compose_rewrite(RunState& run);

}  // namespace pelko
