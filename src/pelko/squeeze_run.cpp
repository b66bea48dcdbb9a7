/*
 * Takes a squeeze from start-up through one pass over the records to its closing steps and exit
 * code, all sharing one RunState. Each chosen message is measured, squeezed in memory and, if its
 * text shrinks and may be claimed, planned into the current group. The group is committed early
 * when a later text overlaps it, and once more after the last record. The totals are complete only
 * then, so the summary comes after the pass.
 */
#include "pelko/squeeze_run.h"

#include <string>

#include "run/console_output.h"
#include "run/exit_codes.h"
#include "run/group_commit.h"
#include "run/message_text.h"
#include "run/record_pass.h"
#include "run/run_archive.h"
#include "run/run_end.h"
#include "run/run_log.h"
#include "run/screen_updates.h"
#include "run/start_up.h"
#include "run/text_claims.h"
#include "run/warnings.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/text_rewrite.h"

namespace pelko {
namespace {

void start_up_run(RunState& run) {
  start_up_rewrite(run, "Usage: PELKO xxx");
  carry_on_stopped_run(run);
  write_banner(run);
  load_keywords(run);
  stop_on_unreadable_keywords(run);
  warn_of_reader_fields(run);
}

// Steps through one message that the selection rule chose.
void squeeze_message(RunState& run) {
  CurrentMessage& m = run.message;
  make_display_forms(m);
  show_message(run.screen.console, m);
  // Such a message is still shown, but its text is neither measured nor planned; a non-empty set
  // also changes the exit code.
  if (run.base.left_alone.contains(m.header.text_offset)) {
    refresh_screen(run, /*force=*/false);
    return;
  }

  look_behind_text(run.base.text_file, m);
  measure_text(run.base.text_file, m, run.screen.console);
  // A text that overlaps one of the gathered group must see it rewritten.
  if (overlaps_group(run.commit, m.header.text_offset, m.old_size)) {
    commit_group(run);
    // The first measurement saw the bytes from before the commit, so size and overlap have to be
    // taken afresh.
    measure_text(run.base.text_file, m, run.screen.console);
  }
  if (m.old_size <= kLongestText) {
    const ClaimJudgement behind = claim_behind_text(run.base.text_file, run.base.text_starts, m);
    read_current_text(run.base.text_file, m);
    squeeze_current_text(m, run.strip_list, &run.keyword_tally);
    count_board_text(m, run.config.internet_board, run.totals);
    // A rewrite is composed only when the squeeze dropped something; otherwise the message stays
    // as it is.
    if (m.dropped && compose_rewrite(m)) {
      if (const ClaimJudgement claim = claim_of_text(run.base.text_starts, m, behind); claim.claim != TextClaim::kOwn) {
        tell_of_text_left_alone(run, claim);
      } else {
        take_text_tally(&run.keyword_tally);  // what its keywords dropped, now that it is rewritten
        m.log_entry = message_entry(m.header.number, m.subject_form, m.old_size, m.new_size);
        plan_rewrite(run);
      }
    }
  }
  refresh_screen(run, /*force=*/false);
}

// pelko's pass: every chosen message planned into groups, each group
// committed as it fills, the last one at the end.
void squeeze_pass(RunState& run) {
  look_at_text_starts(run);
  start_reading_ahead(run.message);
  while (next_record(run)) {
    // Counted ahead of the selection, so records of the board that is_chosen turns down are
    // included.
    if (run.message.header.board == run.config.internet_board) ++run.totals.board_records;
    if (is_chosen(run.message.header, run.config.internet_board)) squeeze_message(run);
  }
  // Rewrites still gathered when the records run out would otherwise stay unwritten.
  commit_group(run);
  finish_flushes(run);
  add_rewritten(run.totals, run.commit.rewritten);
}

}  // namespace

int squeeze_run(RunState& run) {
  start_up_run(run);
  squeeze_pass(run);
  warn_after_pass(run);
  const std::string summary = "Processed " + std::to_string(run.totals.squeezed) + " Messages";
  summarise(run, summary, "removed");
  end_archive_run(run);
  keep_last_runs(run);
  close_files_checked(run);
  finish_screen(run);
  write_summary_line(run, summary, "removed");
  // One text left alone is enough for kExitLeftAlone, even when all the others were rewritten.
  return run.base.left_alone.empty() && run.base.left_for_damage == 0 ? kExitNormal : kExitLeftAlone;
}

}  // namespace pelko
