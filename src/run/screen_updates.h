// The run's status screen: drawn at the start, the current message's fields
// shown as the pass goes, the summary at the end. A field writer that fails
// ends the run (error 5, in the writer's module).
#pragma once

#include <string>

#include "display/field_writers.h"
#include "run/run_state.h"

namespace pelko {

// Ends the run when a field writer failed; returns otherwise.
void stop_on_field_fault(FieldFault fault);

// Reads the clock (run.fixed_clock when set), makes run.date_text and
// run.time_text, clears the screen and draws the fixed texts, and starts
// showing the screen on the terminal. Leaves the colour yellow.
void draw_status_screen(RunState& run);

// Makes run.message.from_form, run.message.to_form and run.message.subject_form of run.message.header.
void make_display_forms(RunState& run);

// The current message's number, To, From and Subject.
void show_message(RunState& run);

// run.message.old_size and run.message.new_size of the current message.
void show_old_size(RunState& run);
void show_new_size(RunState& run);

// The summary text on the bottom row.
void show_summary(RunState& run, const std::string& summary);

}  // namespace pelko
