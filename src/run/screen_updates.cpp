/*
 * Draws the run's status screen and writes each message's fields, its sizes and the closing
 * summary onto it. The field writers return a FieldFault instead of stopping by themselves, and
 * stop_on_field_fault turns that into an error stop at the place belonging to the writer.
 * show_message reads the forms that make_display_forms fills, so the forms have to be made first
 * for each message.
 */
#include "run/screen_updates.h"

#include "display/date_time.h"
#include "display/status_screen.h"
#include "platform/error_numbers.h"
#include "run/stop_places.h"

namespace pelko {

void stop_on_field_fault(FieldFault fault) {
  // The cases have no break and rely on error_stop leaving by a throw. If it returned, control
  // would fall into the next case and name the wrong place.
  switch (fault) {
    case FieldFault::kNone: return;
    case FieldFault::kDisp1Position: error_stop(kIllegalFunctionCall, place::kDisp1Position);
    case FieldFault::kDisp2Position: error_stop(kIllegalFunctionCall, place::kDisp2Position);
    case FieldFault::kDisp2Picture: error_stop(kIllegalFunctionCall, place::kDisp2Picture);
    case FieldFault::kDisp5Position: error_stop(kIllegalFunctionCall, place::kDisp5Position);
    case FieldFault::kDisp5Picture: error_stop(kIllegalFunctionCall, place::kDisp5Picture);
    case FieldFault::kMessagePosition: error_stop(kIllegalFunctionCall, place::kMessagePosition);
  }
}

void draw_status_screen(RunState& run) {
  // One clock reading feeds both texts, so the date and the time cannot come from different sides
  // of midnight.
  const ClockReading now = round_to_second(run.fixed_clock ? *run.fixed_clock : read_system_clock());
  run.date_text = DTEFMT(6, now.year, now.month, now.day);
  run.time_text = TIMFMT(2, now.hour, now.minute);
  stop_on_field_fault(draw_fixed_texts(run.screen.console, run.date_text, run.time_text));
  start_showing(run.screen.terminal, *run.streams);
  show_model(run.screen.terminal, run.screen.console, *run.streams, /*force=*/true);
}

void make_display_forms(CurrentMessage& message) {
  display_form_into(message.header.from, kNameWidth, &message.from_form);
  display_form_into(message.header.to, kNameWidth, &message.to_form);
  display_form_into(message.header.subject, kSubjectWidth, &message.subject_form);
}

void show_message(Console& console, const CurrentMessage& message) {
  // A fault in one field ends the run there, and the fields after it stay unwritten.
  stop_on_field_fault(DISP5(console, "#####", kNumberRow, kFieldColumn, message.header.number));
  stop_on_field_fault(DISP1(console, kToRow, kFieldColumn, message.to_form));
  stop_on_field_fault(DISP1(console, kFromRow, kFieldColumn, message.from_form));
  stop_on_field_fault(DISP1(console, kSubjectRow, kFieldColumn, message.subject_form));
}

void show_old_size(Console& console, std::uint64_t old_size) {
  stop_on_field_fault(DISP2(console, "#####", kSizeRow, kOldSizeColumn, static_cast<std::int64_t>(old_size)));
}

// Shares kSizeRow with the old size; only the column keeps the two apart.
void show_new_size(Console& console, std::uint64_t new_size) {
  stop_on_field_fault(DISP2(console, "#####", kSizeRow, kNewSizeColumn, static_cast<std::int64_t>(new_size)));
}

void show_summary(Console& console, const std::string& summary) { stop_on_field_fault(MESSAGE(console, summary)); }

}  // namespace pelko
