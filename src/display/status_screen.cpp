/*
 * Draws the fixed part of the status screen and prepares the values shown with it. The fixed texts
 * sit in one table of colour, place and text, written in order through DISP1 until one fails.
 * Rounding and the display forms touch no console, so they can be used without a screen.
 */
#include "display/status_screen.h"

#include <string>

#include "display/program_name.h"

namespace pelko {
namespace {

constexpr unsigned char kDoubleLine = 205;

}  // namespace

ClockReading round_to_second(ClockReading r) {
  if (r.millisecond < 500) {
    r.millisecond = 0;
    return r;
  }
  r.millisecond = 0;
  if (++r.second == 60) {
    r.second = 0;
    if (++r.minute == 60) {
      r.minute = 0;
      // The day is left alone at midnight.
      if (++r.hour == 24) r.hour = 0;
    }
  }
  return r;
}

FieldFault draw_fixed_texts(Console& c, const std::string& date_text, const std::string& time_text) {
  // Exactly one row wide, so from column 1 it fits without moving to the next row.
  const std::string double_line(kScreenColumns, static_cast<char>(kDoubleLine));
  struct Text {
    int colour, row, column;
    std::string_view text;
  };
  // The order matters at the end: the last entry's colour is the one left set.
  const Text texts[] = {
      {kCyan, 1, 1, kProgramTitle},
      {kCyan, 1, 69, date_text},
      {kCyan, 2, 72, time_text},
      {kCyan, 24, 1, double_line},
      {kBrightWhite, kNumberRow, 11, "Msg No:"},
      {kBrightWhite, kToRow, 15, "To:"},
      {kBrightWhite, kFromRow, 13, "From:"},
      {kBrightWhite, kSubjectRow, 13, "Subj:"},
      {kBrightWhite, 10, 33, "- Message Size -"},
      {kBrightWhite, kSizeRow, 29, "Old:"},
      {kBrightWhite, kSizeRow, 42, "New:"},
      {kYellow, 1, 26, "TBBS Internet PELKO"},
      {kYellow, 2, 24, kCreditLine},
  };
  clear_screen(c);
  for (const Text& t : texts) {
    c.colour = t.colour;
    if (const FieldFault fault = DISP1(c, t.row, t.column, t.text); fault != FieldFault::kNone) return fault;
  }
  return FieldFault::kNone;
}

void display_form_into(const std::string& text, std::size_t width, std::string* form) {
  // Cuts a long text; the resize then fills a short one, so the form always has exactly width
  // characters.
  form->assign(text, 0, width);
  form->resize(width, ' ');
}

std::string display_form(const std::string& text, std::size_t width) {
  std::string form;
  display_form_into(text, width, &form);
  return form;
}

}  // namespace pelko
