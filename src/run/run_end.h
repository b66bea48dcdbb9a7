// How every program ends: its files closed, checked at the normal end and
// as far as they go at an early one, and the summary.
#pragma once

#include <string>
#include <string_view>

#include "run/error_stop.h"
#include "run/run_state.h"

namespace pelko {

// The normal end: what was written reaches the disk, and a failure to get
// it there is reported like any other. The journal goes: every message is
// whole.
void close_files_checked(RunState& run);

// The summary: its text ("Processed N Messages", an undo's "Put back N
// Messages") on the bottom row, and in the log with the bytes (`bytes`:
// "removed", or "added").
void summarise(RunState& run, const std::string& summary, std::string_view bytes);

// What the screen's bottom row shows, and the bytes, as one line for a run
// whose screen was not seen whole (redirected, TERM=dumb, or a terminal
// smaller than 80 x 25).
void write_summary_line(RunState& run, const std::string& summary, std::string_view bytes);

// An error stop's end; `key_wait`: a sysop at a terminal reads the report
// before the screen goes (pelko-check, whose report is its purpose, never
// waits).
void end_early(RunState& run, const RunEnd& end, bool key_wait);

}  // namespace pelko
