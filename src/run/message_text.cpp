/*
 * Carries one message through measuring, reading, squeezing and composing, with CurrentMessage
 * holding what each step leaves for the next. The order matters: the size measured first is what
 * the composing step later compares the read text with, and the line table filled by the squeeze
 * is what it composes from. File errors and a full line table stop the run, while a text that
 * cannot be rewritten is reported by a false return.
 */
#include "run/message_text.h"

#include "display/status_screen.h"
#include "run/screen_updates.h"
#include "run/stop_places.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/text_rewrite.h"
#include "store/text_reader.h"

namespace pelko {

void measure_text(File& text_file, CurrentMessage& message, Console& console) {
  // Tested before the file is read: offset 2147483646 still passes, 2147483647 stops the run.
  if (message.header.text_offset >= kFirstBadTextOffset)
    error_stop(kBadRecordNumber, place::kBadTextOffset,
               "message " + std::to_string(message.header.number) + " (header record " +
                   std::to_string(message.record_number) + ") has the text offset " +
                   std::to_string(message.header.text_offset) + ", beyond the 2147483646 that a text offset can reach");
  stop_on_status(count_text(text_file, message.text_window, message.header.text_offset, &message.old_size),
                 place::kMeasureText, "reading");
  show_old_size(console, message.old_size);
}

void read_current_text(File& text_file, CurrentMessage& message) {
  // The text was measured at no more than kLongestText bytes; should the file
  // have changed since, no more is read, and the rewrite leaves the message.
  stop_on_status(read_text(text_file, message.text_window, message.header.text_offset, kLongestText + 1, &message.text),
                 place::kReadTextToSqueeze, "reading");
}

void squeeze_current_text(CurrentMessage& message, const StripList& list, KeywordTally* tally) {
  const Squeezed squeezed = squeeze_text(message.text, list, &message.line_table, tally);
  message.dropped = squeezed.dropped;
  message.dropped_lines = squeezed.dropped_lines;
  if (squeezed.result == SqueezeResult::kTableFull)
    error_stop(kSubscriptOutOfRange, place::kLineTableFull,
               "message " + std::to_string(message.header.number) + " (header record " +
                   std::to_string(message.record_number) + ") has more lines to keep than the line table holds");
  message.already_squeezed = squeezed.result == SqueezeResult::kAlreadySqueezed;
}

// Call this after the squeeze, which sets already_squeezed, and while message.text still views the
// text as read. The second counter is a subset of the first.
void count_board_text(const CurrentMessage& message, std::int16_t board, RunTotals& totals) {
  if (message.already_squeezed || message.header.board != board) return;
  ++totals.board_texts;
  if (!begins_with_header_field(message.text)) ++totals.board_texts_without_field;
}

bool compose_rewrite(CurrentMessage& message) {
  // Reading one byte past the limit makes growth visible here: a text measured at 9999 bytes that
  // has grown reads as 10000.
  if (message.text.size() != message.old_size) return false;  // the file changed since it was measured
  if (!compose_extent(message.line_table, message.old_size, &message.extent)) return false;
  // Reached only on success, so after a false return new_size is not this message's result.
  message.new_size = kept_size(message.line_table);
  return true;
}

}  // namespace pelko
