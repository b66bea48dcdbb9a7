#include "run/message_text.h"

#include "display/status_screen.h"
#include "run/screen_updates.h"
#include "run/stop_places.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/text_reader.h"
#include "squeeze/text_rewrite.h"

namespace pelko {

void measure_text(RunState& run) {
  if (run.current.text_offset >= kFirstBadTextOffset)
    error_stop(kBadRecordNumber, place::kBadTextOffset,
               "message " + std::to_string(run.current.number) + " (header record " +
                   std::to_string(run.record_number) + ") has the text offset " +
                   std::to_string(run.current.text_offset) + ", beyond the 2147483646 that a text offset can reach");
  stop_on_file_error(count_text(run.text_file, run.text_window, run.current.text_offset, &run.old_size),
                     place::kMeasureText, "reading", run.text_file);
  show_old_size(run);
}

void read_current_text(RunState& run) {
  // The text was measured at no more than kLongestText bytes; should the file
  // have changed since, no more is read, and the rewrite leaves the message.
  stop_on_file_error(read_text(run.text_file, run.text_window, run.current.text_offset, kLongestText + 1, &run.text),
                     place::kReadTextToSqueeze, "reading", run.text_file);
}

void strip_header(RunState& run) {
  read_current_text(run);
  squeeze_current_text(run);
}

void squeeze_current_text(RunState& run) {
  // What the keywords of PELKO.DAT did is tallied over the pass a run makes
  // (not over pelko-check's pass with the keywords it suggests).
  KeywordTally* tally = run.check.second_pass ? nullptr : &run.keyword_tally;
  const Squeezed squeezed = squeeze_text(run.text, run.strip_list, &run.line_table, tally);
  run.dropped = squeezed.dropped;
  run.dropped_lines = squeezed.dropped_lines;
  if (squeezed.result == SqueezeResult::kTableFull)
    error_stop(kSubscriptOutOfRange, place::kLineTableFull,
               "message " + std::to_string(run.current.number) + " (header record " +
                   std::to_string(run.record_number) + ") has more lines to keep than the line table holds");
  run.already_squeezed = squeezed.result == SqueezeResult::kAlreadySqueezed;
}

bool compose_rewrite(RunState& run) {
  if (run.text.size() != run.old_size) return false;  // the file changed since it was measured
  if (!compose_extent(run.line_table, run.old_size, &run.extent)) return false;
  run.new_size = kept_size(run.line_table);
  return true;
}

void rewrite_text(RunState& run) {
  // The text as the squeeze read it is the old extent; it changes under the
  // write, so it is kept apart first.
  if (!journal_holds_group(run)) run.old_extent.assign(run.text);
  run.commit.stage = CommitStage::kInDoubt;
  if (int error =
          write_through(run.text_file, run.text_window, run.current.text_offset, run.extent.data(), run.extent.size());
      error != 0) {
    if (!journal_holds_group(run) && undo_rewrite(run) == 0) run.commit.stage = CommitStage::kRewriting;
    error_stop(error, place::kWriteText, file_failure("writing to", run.text_file));
  }
  for (int i = 0; i < run.line_table.used; ++i) run.line_table.slots[static_cast<std::size_t>(i)] = {};
}

bool journal_holds_group(const RunState& run) { return !run.journal_off && run.commit.journal_owned; }

int undo_rewrite(RunState& run) {
  return write_through(run.text_file, run.text_window, run.current.text_offset, run.old_extent.data(),
                       run.old_extent.size());
}

}  // namespace pelko
