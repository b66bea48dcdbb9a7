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

// Makes the message's from_form, to_form and subject_form of its header.
void make_display_forms(CurrentMessage& message);

// The message's number, To, From and Subject.
void show_message(Console& console, const CurrentMessage& message);

// A message's old size (its text's bytes) and new size (the bytes written).
void show_old_size(Console& console, std::uint64_t old_size);
void show_new_size(Console& console, std::uint64_t new_size);

// The summary text on the bottom row.
void show_summary(Console& console, const std::string& summary);

}  // namespace pelko
