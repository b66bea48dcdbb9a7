#include "run/record_pass.h"

#include <string>

#include "platform/error_numbers.h"
#include "platform/read_ahead.h"
#include "platform/signals.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/group_commit.h"
#include "run/stop_places.h"
#include "squeeze/header_record.h"

namespace pelko {
namespace {

// A stop signal ends the run here, between two messages.
void stop_if_signalled(RunState& run) {
  const int signal_number = stop_signal();
  if (signal_number == 0) return;
  commit_group(run);  // the messages gathered so far are done first, as they would have been one by one
  if (run.screen.console.column != 1) line_end(run.screen.console);  // a row of its own, not behind the last field
  write_console_line(run, "Stopped by signal " + std::to_string(signal_number));
  stop_for_signal(signal_number, place::kStopSignal);
}

}  // namespace

bool next_record(RunState& run) {
  while (run.base.header_file.is_open()) {
    stop_if_signalled(run);
    ++run.message.record_number;
    bool complete = false;
    stop_on_status(read_header_record(run.base.header_file, run.base.header_reader, run.message.record_number,
                                      &run.message.record, &complete),
                   place::kReadHeaderRecord, "reading");
    if (!complete) return false;
    if (is_passed_over(run.message.record)) continue;
    if (!decode_header(run.message.record, &run.message.header))
      error_stop(kIllegalFunctionCall, place::kDecodeHeader,
                 "header record " + std::to_string(run.message.record_number) +
                     " does not hold the three NUL-ended texts From, To and Subject");
    return true;
  }
  return false;
}

void start_reading_ahead(CurrentMessage& message) {
  message.text_window.read_ahead = &message.read_ahead;
  start_read_ahead(message.read_ahead);
}

void stop_reading_ahead(CurrentMessage& message) {
  forget_read_ahead(message.text_window);
  stop_read_ahead(message.read_ahead);
}

}  // namespace pelko
