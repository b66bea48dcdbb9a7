#include "run/run_end.h"

#include "display/picture.h"
#include "display/status_screen.h"
#include "platform/disk_helper.h"
#include "platform/error_numbers.h"
#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/group_commit.h"
#include "run/lock_file.h"
#include "run/record_pass.h"
#include "run/run_archive.h"
#include "run/run_journal.h"
#include "run/run_log.h"
#include "run/screen_updates.h"
#include "run/start_up.h"
#include "run/stop_places.h"

namespace pelko {
namespace {

// Removes the files of the base and the log that this run created and
// that are still empty. One that the file system did not hold (a share
// without locks), or that a run holding the lock file may share, stays:
// another run may have opened it since, to write it.
void remove_created_files(RunState& run) {
  if (run.held_by_lock_file) return;
  for (File* file : {&run.log.file, &run.base.header_file, &run.base.text_file}) {
    std::uint64_t size = 1;
    // (One whose hold was refused is another's: a run that opened it a
    // moment after this one created it holds it now.)
    if (!file->created || file->unheld || file->holder != Holder::kNone ||
        (file->is_open() && (!file_size(*file, &size).ok() || size != 0)))
      continue;
    if (remove_file(run.file_system, file->name).ok()) file->created = false;
  }
}

// An early end: every file is flushed and closed as far as it goes. The
// journal stays only when a message may be half written. The holds go with
// the closes.
void close_all_files(RunState& run) {
  stop_reading_ahead(run.message);
  // A run that was refused leaves no file behind: what it created (empty)
  // goes, while it is still held, so that no other run can have taken it.
  if (run.refused_to_start) remove_created_files(run);
  for (File* file : {&run.base.text_file, &run.log.file}) {
    if (file->is_open()) (void)sync_file(*file);
  }
  end_journal_quietly(run);
  // (Kept while the archive's last run has no end: it tells of the stop.)
  if (archive_runs_ended(run)) remove_left_journal_at_stop(run);
  drop_lock_file(run, /*checked=*/false);
  close_archive(run);
  for (File* file :
       {&run.log.file, &run.base.header_file, &run.base.text_file, &run.commit.journal_file, &run.base.left_journal})
    (void)close_file(*file);
  // A host that lets no open file be removed: now that it is closed (an
  // open by another run would bar the removal there as well).
  if (run.refused_to_start) remove_created_files(run);
}

}  // namespace

void close_files_checked(RunState& run) {
  stop_reading_ahead(run.message);
  stop_disk_helper(run.commit.journal_helper);
  stop_disk_helper(run.commit.base_helper);
  stop_on_status(sync_file(run.base.text_file), place::kSyncText, "flushing", run.base.text_file);
  stop_on_status(sync_file(run.log.file), place::kSyncLog, "flushing", run.log.file);
  end_journal(run);
  remove_left_journal(run);
  drop_lock_file(run, /*checked=*/true);
  if (run.archive.file.is_open())
    stop_on_status(close_file(run.archive.file), place::kCloseArchive, "closing", run.archive.file);
  stop_on_status(close_file(run.base.text_file), place::kCloseText, "closing", run.base.text_file);
  stop_on_status(close_file(run.log.file), place::kCloseLog, "closing", run.log.file);
  stop_on_status(close_file(run.base.header_file), place::kCloseHeaderFile, "closing", run.base.header_file);
}

void summarise(RunState& run, const std::string& summary, std::string_view bytes) {
  show_summary(run.screen.console, summary);
  write_summary(run.log, summary, run.totals.bytes_removed, bytes);
}

void write_summary_line(RunState& run, const std::string& summary, std::string_view bytes) {
  const TerminalSettings& t = run.streams->terminal;
  const bool seen_whole = run.screen.terminal.drawn_once && t.rows >= kScreenRows && t.columns >= kScreenColumns;
  if (seen_whole) return;
  write_standard_output(
      *run.streams, summary + ", " + grouped_number(run.totals.bytes_removed) + " bytes " + std::string(bytes) + "\n");
}

void end_early(RunState& run, const RunEnd& end, bool key_wait) {
  if (!run.refused_to_start) (void)write_pending_banner(run);
  commit_group_before_stop(run);
  end_archive_run_at_stop(run);
  if (!end.detail.empty()) add_closing_line(run.report, end.detail);
  if (end.error_number == kPathNotFound) tell_of_encodings(run);
  write_report_text(run, format_report(end));
  close_all_files(run);
  // A stop signal is the user's own wish to stop.
  if (key_wait && run.streams->stdin_is_terminal && run.streams->stdout_is_terminal && end.signal_number == 0) {
    write_report_text(run, "\r\nHit any key to return to system");
    wait_for_key(*run.streams);
    write_report_text(run, "\r\n");
  }
  finish_screen(run);
}

}  // namespace pelko
