#include "display/status_screen.h"

#include <string>

#include "display/date_time.h"
#include "display/field_writers.h"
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
      if (++r.hour == 24) r.hour = 0;
    }
  }
  return r;
}

void draw_status_screen(RunState& run) {
  const std::string double_line(kScreenColumns, static_cast<char>(kDoubleLine));
  const ClockReading now = round_to_second(run.fixed_clock ? *run.fixed_clock : read_system_clock());
  run.date_text = DTEFMT(6, now.year, now.month, now.day);
  run.time_text = TIMFMT(2, now.hour, now.minute);

  Console& c = run.console;
  clear_screen(c);
  c.colour = kCyan;
  DISP1(c, 1, 1, kProgramTitle);
  DISP1(c, 1, 69, run.date_text);
  DISP1(c, 2, 72, run.time_text);
  DISP1(c, 24, 1, double_line);
  c.colour = kBrightWhite;
  DISP1(c, kNumberRow, 11, "Msg No:");
  DISP1(c, kToRow, 15, "To:");
  DISP1(c, kFromRow, 13, "From:");
  DISP1(c, kSubjectRow, 13, "Subj:");
  DISP1(c, 10, 33, "- Message Size -");
  DISP1(c, kSizeRow, 29, "Old:");
  DISP1(c, kSizeRow, 42, "New:");
  c.colour = kYellow;
  DISP1(c, 1, 26, "TBBS Internet PELKO");
  DISP1(c, 2, 24, kCreditLine);

  start_showing(run.terminal, *run.streams);
  show_model(run.terminal, c, *run.streams, /*force=*/true);
}

namespace {

// Into the capacity the last message left: no allocation a message.
void display_form_into(const std::string& text, std::size_t width, std::string* form) {
  form->assign(text, 0, width);
  form->resize(width, ' ');
}

}  // namespace

std::string display_form(const std::string& text, std::size_t width) {
  std::string form;
  display_form_into(text, width, &form);
  return form;
}

void make_display_forms(RunState& run) {
  display_form_into(run.current.from, kNameWidth, &run.from_form);
  display_form_into(run.current.to, kNameWidth, &run.to_form);
  display_form_into(run.current.subject, kSubjectWidth, &run.subject_form);
}

void show_message(RunState& run) {
  DISP5(run.console, "#####", kNumberRow, kFieldColumn, run.current.number);
  DISP1(run.console, kToRow, kFieldColumn, run.to_form);
  DISP1(run.console, kFromRow, kFieldColumn, run.from_form);
  DISP1(run.console, kSubjectRow, kFieldColumn, run.subject_form);
}

void show_old_size(RunState& run) {
  DISP2(run.console, "#####", kSizeRow, kOldSizeColumn, static_cast<std::int64_t>(run.old_size));
}

void show_new_size(RunState& run) {
  DISP2(run.console, "#####", kSizeRow, kNewSizeColumn, static_cast<std::int64_t>(run.new_size));
}

void show_summary(RunState& run, const std::string& summary) { MESSAGE(run.console, summary); }

}  // namespace pelko
