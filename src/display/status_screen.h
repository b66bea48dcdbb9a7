// The status screen: title, date and time, the labels of the message fields,
// the double line above the bottom row.
#pragma once

#include "platform/clock.h"
#include "run/run_state.h"

namespace pelko {

// Colours of the text-mode palette that the screen uses.
inline constexpr int kCyan = 3;
inline constexpr int kBrightWhite = 15;
inline constexpr int kYellow = 14;

// Screen places of the per-message fields.
inline constexpr int kNumberRow = 5, kToRow = 6, kFromRow = 7, kSubjectRow = 8, kFieldColumn = 19;
inline constexpr int kSizeRow = 11, kOldSizeColumn = 34, kNewSizeColumn = 47;

// The credit line on row 2.
inline constexpr const char* kCreditLine = "Shrinks Internet message headers";

// The clock reading rounded to the nearest second, the carry going into the
// minutes and hours (not into the date: 23:59:59.5 becomes 0:00:00).
ClockReading round_to_second(ClockReading reading);

// Reads the clock (run.fixed_clock when set), makes run.date_text and
// run.time_text, clears the screen and draws the fixed texts, and starts
// showing the screen on the terminal. Leaves the colour yellow.
void draw_status_screen(RunState& run);

}  // namespace pelko
