// Console output outside the status fields: the lines that end the line (the
// usage lines, the board-range line) and the reports of an early end.
//
// Everything goes into the console model. On a terminal that shows the model
// it appears there; on a terminal before the status screen is drawn it goes
// out as a plain stream. With standard output redirected, the lines go to
// standard error (so a nightly job sees why a run stopped) and the reports to
// standard output as raw bytes with CR LF.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace pelko {

// Writes `text` at the cursor by the text rule (fit test included) and ends
// the line.
void write_console_line(RunState& run, std::string_view text);

// Writes report bytes at the cursor without the fit test; a CR LF pair is
// one line end, as on a DOS console.
void write_report_text(RunState& run, std::string_view bytes);

// Brings the terminal up to date with the model, at most about 30 times a
// second unless `force`.
void refresh_screen(RunState& run, bool force);

// The final picture, and the cursor below the screen for the shell prompt.
void finish_screen(RunState& run);

// Keeps a plain line for the end of the run, a warning of harm (once: a
// line said already is not kept again); it is written with the program's
// name and ": " in front. Bytes below 0x20 and
// 0x7F are shown as "?", so a name cannot drive the terminal.
void add_closing_line(RunReport& report, std::string_view text);

// The same for what is worth knowing but predicts no harm: the line says
// "note: " first, and pelko-check's exit code does not count it.
void add_note(RunReport& report, std::string_view text);

// A warning, or a note, that judges PELKO.DAT's keywords: added as
// add_closing_line() or add_note() does, and forgotten by
// forget_keyword_lines() once another list is written in its place.
void add_keyword_warning(RunReport& report, std::string_view text);
void add_keyword_note(RunReport& report, std::string_view text);
void forget_keyword_lines(RunReport& report);

// What pelko-check tells of something a run would stop on, before it writes
// anything: a closing line, and `exit_code` as the code pelko-check ends
// with (the first such code, should there be more).
void add_stop_line(RunState& run, std::string_view text, int exit_code);

// Writes the closing lines to standard error, once the screen is finished.
void write_closing_lines(RunState& run);

}  // namespace pelko
