/*
 * Puts each text into the console model first, then either redraws the terminal from that model
 * or, when no terminal shows it, writes the same text to a standard stream. Warnings and notes
 * take another path: they gather in the run's report, without duplicates, and reach standard error
 * together when write_closing_lines() is called. Keyword lines are also remembered by their index
 * in that list, so that they can be taken out again before it is written.
 */
#include "run/console_output.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/text_rules.h"

namespace pelko {

void write_console_line(RunState& run, std::string_view text) {
  put_text(run.screen.console, text, /*fit_test=*/true);
  line_end(run.screen.console);
  if (run.screen.terminal.active) {
    refresh_screen(run, /*force=*/false);
  } else if (run.streams->stdout_is_terminal) {
    write_standard_output(*run.streams, std::string(text) + "\r\n");
  } else {
    write_standard_error(*run.streams, std::string(text) + "\n");
  }
}

void write_report_text(RunState& run, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only a full pair ends the line here; a CR or LF alone, even as the last byte, goes to
    // put_byte() like other bytes.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      line_end(run.screen.console);
      ++i;
      continue;
    }
    put_byte(run.screen.console, static_cast<unsigned char>(bytes[i]));
  }
  if (run.screen.terminal.active)
    refresh_screen(run, /*force=*/true);
  else if (run.screen.lines_to_error)
    write_standard_error(*run.streams, bytes);
  else
    write_standard_output(*run.streams, bytes);
}

void refresh_screen(RunState& run, bool force) {
  show_model(run.screen.terminal, run.screen.console, *run.streams, force);
}

void finish_screen(RunState& run) { stop_showing(run.screen.terminal, run.screen.console, *run.streams); }

namespace {

// Keeps `line` unless it was said already: each line is told once.
bool keep_line(RunReport& report, std::string line) {
  if (std::find(report.closing_lines.begin(), report.closing_lines.end(), line) != report.closing_lines.end())
    return false;
  report.closing_lines.push_back(std::move(line));
  return true;
}

}  // namespace

void add_closing_line(RunReport& report, std::string_view text) {
  if (keep_line(report, std::string(report.program) + ": " + printable_subject(std::string(text)))) ++report.warnings;
}

void add_keyword_warning(RunReport& report, std::string_view text) {
  const std::size_t at = report.closing_lines.size();
  add_closing_line(report, text);
  // The list grows only when the line was new, so a repeat of an earlier line gets no index and
  // forget_keyword_lines() leaves that earlier line in place.
  if (report.closing_lines.size() > at) report.keyword_lines.emplace_back(at, true);
}

void add_keyword_note(RunReport& report, std::string_view text) {
  const std::size_t at = report.closing_lines.size();
  add_note(report, text);
  if (report.closing_lines.size() > at) report.keyword_lines.emplace_back(at, false);
}

void forget_keyword_lines(RunReport& report) {
  // Goes from the highest index down, since an erase shifts what follows: with 2 and 4 recorded,
  // erasing 2 first would move the other line to 3.
  for (auto line = report.keyword_lines.rbegin(); line != report.keyword_lines.rend(); ++line) {
    report.closing_lines.erase(report.closing_lines.begin() + static_cast<std::ptrdiff_t>(line->first));
    // Notes were never counted, so only warnings are taken off.
    if (line->second) --report.warnings;
  }
  report.keyword_lines.clear();
}

void add_note(RunReport& report, std::string_view text) {
  (void)keep_line(report, std::string(report.program) + ": note: " + printable_subject(std::string(text)));
}

void add_stop_line(RunState& run, std::string_view text, int exit_code) {
  add_closing_line(run.report, text);
  // A later stop still adds its line above, but the first nonzero code and its reason stay.
  if (run.check.run_would_end != 0) return;
  run.check.run_would_end = exit_code;
  run.check.run_would_end_why = std::string(text);
}

void write_closing_lines(RunState& run) {
  for (const std::string& line : run.report.closing_lines)
    write_standard_error(*run.streams, shown_line(line, run.streams->terminal.utf8) + "\n");
  run.report.closing_lines.clear();
}

}  // namespace pelko
