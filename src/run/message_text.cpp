#include "run/message_text.h"

#include "display/status_screen.h"
#include "run/screen_updates.h"
#include "run/stop_places.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/text_rewrite.h"
#include "store/text_reader.h"

namespace pelko {

void measure_text(RunState& run) {
  if (run.message.header.text_offset >= kFirstBadTextOffset)
    error_stop(kBadRecordNumber, place::kBadTextOffset,
               "message " + std::to_string(run.message.header.number) + " (header record " +
                   std::to_string(run.message.record_number) + ") has the text offset " +
                   std::to_string(run.message.header.text_offset) +
                   ", beyond the 2147483646 that a text offset can reach");
  stop_on_status(
      count_text(run.base.text_file, run.message.text_window, run.message.header.text_offset, &run.message.old_size),
      place::kMeasureText, "reading");
  show_old_size(run.screen.console, run.message.old_size);
}

void read_current_text(RunState& run) {
  // The text was measured at no more than kLongestText bytes; should the file
  // have changed since, no more is read, and the rewrite leaves the message.
  stop_on_status(read_text(run.base.text_file, run.message.text_window, run.message.header.text_offset,
                           kLongestText + 1, &run.message.text),
                 place::kReadTextToSqueeze, "reading");
}

void strip_header(RunState& run) {
  read_current_text(run);
  squeeze_current_text(run, run.strip_list, SqueezeCount::kCounted);
}

void squeeze_current_text(RunState& run, const StripList& list, SqueezeCount count) {
  const bool counted = count == SqueezeCount::kCounted;
  KeywordTally* tally = counted ? &run.keyword_tally : nullptr;
  const Squeezed squeezed = squeeze_text(run.message.text, list, &run.message.line_table, tally);
  run.message.dropped = squeezed.dropped;
  run.message.dropped_lines = squeezed.dropped_lines;
  if (squeezed.result == SqueezeResult::kTableFull)
    error_stop(kSubscriptOutOfRange, place::kLineTableFull,
               "message " + std::to_string(run.message.header.number) + " (header record " +
                   std::to_string(run.message.record_number) + ") has more lines to keep than the line table holds");
  run.message.already_squeezed = squeezed.result == SqueezeResult::kAlreadySqueezed;
  // Whether it came in from the Internet, for the warning of a board of
  // local messages.
  if (run.message.already_squeezed || !counted || run.message.header.board != run.config.internet_board) return;
  ++run.totals.board_texts;
  if (!begins_with_header_field(run.message.text)) ++run.totals.board_texts_without_field;
}

bool compose_rewrite(RunState& run) {
  if (run.message.text.size() != run.message.old_size) return false;  // the file changed since it was measured
  if (!compose_extent(run.message.line_table, run.message.old_size, &run.message.extent)) return false;
  run.message.new_size = kept_size(run.message.line_table);
  return true;
}

}  // namespace pelko
