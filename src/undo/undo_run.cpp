#include "undo/undo_run.h"

#include <string>

#include "platform/error_numbers.h"
#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/exit_codes.h"
#include "run/group_commit.h"
#include "run/record_pass.h"
#include "run/run_archive.h"
#include "run/run_end.h"
#include "run/run_log.h"
#include "run/start_up.h"
#include "run/stop_places.h"
#include "run/text_claims.h"
#include "undo/undo_pass.h"

namespace pelko {
namespace {

// The undo's start: as a run's, and the archive's last run planned. An
// archive with no run to undo stops the undo (53) before anything is
// written.
void start_up_undo(RunState& run) {
  start_up_rewrite(run, "Usage: PELKO --undo xxx");
  if (!plan_undo(run)) {
    run.refused_to_start = true;  // nothing is written, and what was created goes again
    add_closing_line(run.report,
                     cp437_text(archive_name(run)) + " (" + run.archive.file.host_path +
                         ") holds no run to undo: nothing was changed (every run appends to it, and an undo cuts"
                         " off the run it put back)");
    error_stop(kFileNotFound, place::kOpenArchive);
  }
  run.undo_banner = true;
  run.banner_note = " (of the run on " + run.undo.run.date_text + " at " + run.undo.run.time_text + ")";
  write_banner(run);
}

}  // namespace

void undo_records(RunState& run, bool look) {
  look_at_text_starts(run);
  start_reading_ahead(run.message);
  while (next_record(run)) undo_current_message(run, look);
  name_messages_not_reached(run, look);
  if (look) return;
  commit_group(run);
  finish_flushes(run);
  add_rewritten(run.totals, run.commit.rewritten);
}

int undo_run(RunState& run) {
  start_up_undo(run);
  undo_records(run, /*look=*/false);
  const std::string summary = "Put back " + std::to_string(run.totals.squeezed) + " Messages";
  summarise(run, summary, "added");
  // Only once every message put back, and the log that tells of it, are on
  // the disk: an undo that stops before is made again, whole.
  stop_on_status(sync_file(run.base.text_file), place::kSyncText, "flushing", run.base.text_file);
  stop_on_status(sync_file(run.log.file), place::kSyncLog, "flushing", run.log.file);
  cut_undone_run(run);
  add_closing_line(run.report, undo_account(run, /*look=*/false));
  close_files_checked(run);
  finish_screen(run);
  write_summary_line(run, summary, "added");
  return run.base.left_alone.empty() && run.undo.left_alone == 0 ? kExitNormal : kExitLeftAlone;
}

}  // namespace pelko
