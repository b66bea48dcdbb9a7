// The status screen, the one place of its layout: the title, the date and
// time, the labels, the double line above the bottom row, and where and how
// wide each message's fields are shown.
#pragma once

#include <string>

#include "display/field_writers.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace pelko {

// Colours of the text-mode palette that the screen uses.
inline constexpr int kCyan = 3;
inline constexpr int kBrightWhite = 15;
inline constexpr int kYellow = 14;

// Screen places of the per-message fields.
inline constexpr int kNumberRow = 5, kToRow = 6, kFromRow = 7, kSubjectRow = 8, kFieldColumn = 19;
inline constexpr int kSizeRow = 11, kOldSizeColumn = 34, kNewSizeColumn = 47;

// The display forms of From, To and Subject (the screen and the log show
// them): the text cut or filled with blanks to its width.
inline constexpr std::size_t kNameWidth = 30;     // From and To
inline constexpr std::size_t kSubjectWidth = 40;  // Subject
std::string display_form(const std::string& text, std::size_t width);

// The credit line on row 2.
inline constexpr const char* kCreditLine = "Shrinks Internet message headers";

// The clock reading rounded to the nearest second, the carry going into the
// minutes and hours (not into the date: 23:59:59.5 becomes 0:00:00).
ClockReading round_to_second(ClockReading reading);

// The display form of `text` into *form, in the capacity the last one left
// (no allocation a message).
void display_form_into(const std::string& text, std::size_t width, std::string* form);

// Clears the screen and draws its fixed texts, the date and time with them.
// Leaves the colour yellow.
[[nodiscard]] FieldFault draw_fixed_texts(Console& console, const std::string& date_text, const std::string& time_text);

}  // namespace pelko
