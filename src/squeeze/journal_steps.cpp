/*
 * Carries the rewrite journal through one run. recover_from_journal and look_at_journal both fetch
 * a left record through read_left_journal, which ends the run on a journal it must not use or, in
 * a check-only run, notes that and reports no record. Both hand the record to recover_message, the
 * first to act on it, the second only to look. Recovery comes before the pass and frees the name
 * under which journal_rewrite creates the run's own file. That creation sets run.journal_owned,
 * without which end_journal and end_journal_quietly do nothing.
 */
#include "squeeze/journal_steps.h"

#include "display/console_output.h"
#include "run/stop_places.h"
#include "squeeze/rewrite_journal.h"

namespace pelko {
namespace {

std::string journal_label(const RunState& run, const File& journal) {
  return journal_name(run) + " (" + journal.host_path + ")";
}

// Tells why the journal's name is not used, and ends the run.
[[noreturn]] void refuse_journal(RunState& run, const File& journal, OwnFileProblem problem, const StopPlace& where) {
  std::string why;
  switch (problem) {
    case OwnFileProblem::kSymbolicLink: why = "is a symbolic link"; break;
    case OwnFileProblem::kNotAPlainFile: why = "is not a plain file"; break;
    case OwnFileProblem::kMoreThanOneName: why = "has another name as well (a hard link)"; break;
    case OwnFileProblem::kTaken:
    // Both callers come here only with a problem other than kNone; the case is listed so that the
    // switch covers it.
    case OwnFileProblem::kNone: why = "was taken by something else while the run went on"; break;
  }
  add_closing_line(run, journal_label(run, journal) + " " + why +
                            ": it is not a journal of this program and was left as it is; remove it and run again");
  run.refused_to_start = true;
  error_stop(kPathFileAccessError, where);
}

// Opens a journal left behind and reads its record. Returns false when
// there is none or its record was cut before its message was written.
bool read_left_journal(RunState& run, File& journal, OwnFileMode mode, JournalRecord* record) {
  OwnFileProblem problem = OwnFileProblem::kNone;
  const int error = open_own_file(run.file_system, journal_name(run), mode, &journal, &problem);
  // The problem is looked at before the error number, so that a link or a taken name gets its own
  // explanation and not a general opening failure.
  if (problem != OwnFileProblem::kNone) {
    if (run.check_only) {
      add_closing_line(run, journal_label(run, journal) + " is not a plain file of its own: pelko will refuse it");
      return false;
    }
    refuse_journal(run, journal, problem, place::kOpenJournal);
  }
  stop_on_file_error(error, place::kOpenJournal, "opening", journal);
  // No error and no open file means that there is no journal. A caller can tell this from an
  // unusable record by journal.is_open(), which stays true in the cases below.
  if (!journal.is_open()) return false;
  JournalContents contents = JournalContents::kEmpty;
  stop_on_file_error(read_journal_record(journal, &run.journal_record, &contents, record), place::kRecoverJournal,
                     "reading", journal);
  if (contents == JournalContents::kDamaged) {
    add_closing_line(run, journal_label(run, journal) +
                              " holds a damaged record: it was not applied and the file was left as it is;"
                              " check the message base, then remove it");
    if (run.check_only) return false;
    run.refused_to_start = true;
    error_stop(kPathFileAccessError, place::kRecoverJournal);
  }
  // What is left here is an empty or cut record. The file stays open, and recover_from_journal
  // removes it without touching any message.
  if (contents != JournalContents::kRecord) return false;
  // The identity decides, not the path; the recorded path only serves to name the other base in
  // the closing line.
  if (!(record->base == run.base_identity)) {
    add_closing_line(run, journal_label(run, journal) + " belongs to the message base " +
                              std::string(record->base_path) + ", not to this one: it was left as it is");
    if (run.check_only) return false;
    run.refused_to_start = true;
    error_stop(kPathFileAccessError, place::kRecoverJournal);
  }
  return true;
}

void remove_journal(RunState& run, const File& journal) {
  std::string refusal;
  if (int error = remove_file(run.file_system, journal_name(run), &refusal); error != 0)
    error_stop(error, place::kClearJournal, "removing " + journal_label(run, journal) + ": " + refusal);
}

// A read or write that failed while a message was put right: of MSG.BBS, or
// of the log.
std::string putting_right_failure(const RunState& run, const File& journal) {
  // The log is blamed when it holds a refusal text, otherwise MSG.BBS; so this must be called
  // after a failure, while that text is still in place.
  const File& failed = run.log_file.refusal.empty() ? run.text_file : run.log_file;
  return "putting right what " + journal_label(run, journal) + " records: " + failed.name + " (" + failed.host_path +
         "): " + failed.refusal;
}

// With offset 512, kPutBack and `done` false this gives "a killed run left the message at offset
// 512 half done and not logged: pelko will put it back". kNothing gives an empty string, and both
// callers skip the closing line then.
std::string recovery_line(const JournalRecord& record, Recovery recovery, bool done) {
  const std::string message = "the message at offset " + std::to_string(record.text_offset);
  switch (recovery) {
    case Recovery::kPutBack:
      return "a killed run left " + message + " half done and not logged: " +
             (done ? "it was put back as it was, to be squeezed again" : "pelko will put it back");
    case Recovery::kCompleted:
      return "a killed run left " + message +
             " half done but logged: " + (done ? "it was completed" : "pelko will complete it");
    case Recovery::kChangedSince: return "names " + message + ", which has changed since: left alone";
    case Recovery::kNothing: break;
  }
  return {};
}

}  // namespace

// The two parts are joined without a separator, so text_dir_written must bring its own at its end.
std::string journal_name(const RunState& run) { return run.config.text_dir_written + std::string(kJournalName); }

void recover_from_journal(RunState& run) {
  File journal;
  JournalRecord record;
  if (read_left_journal(run, journal, OwnFileMode::kExistingForUpdate, &record)) {
    Recovery recovery = Recovery::kNothing;
    const LogView log{&run.log_file, run.log_identity, &run.log_position};
    // A failure ends the run here, before the journal is removed, so the record is still there for
    // the next run to try again.
    if (int error = recover_message(record, run.text_file, run.text_window, log, /*look_only=*/false, &recovery);
        error != 0)
      error_stop(error, place::kRecoverJournal, putting_right_failure(run, journal));
    if (recovery != Recovery::kNothing)
      add_closing_line(run, journal_label(run, journal) + ": " + recovery_line(record, recovery, /*done=*/true));
  }
  // Reached with a record dealt with (also one whose message has changed since and was left alone)
  // or with an empty or cut one; in each case the file has served its purpose.
  if (journal.is_open()) {
    stop_on_file_error(close_file(journal), place::kCloseJournal, "closing", journal);
    remove_journal(run, journal);
  }
}

void look_at_journal(RunState& run) {
  File journal;
  JournalRecord record;
  if (read_left_journal(run, journal, OwnFileMode::kExistingForReading, &record)) {
    File log;
    LogView view;
    // A position of its own, starting at 0, keeps the look from moving run.log_position. It is
    // declared beside `log` because the view points to both until recover_message returns.
    std::uint64_t position = 0;
    // A log that cannot be opened or identified does not end the check: the view then gets no
    // file, and recover_message judges without one.
    if (open_for_reading(run.file_system, run.config.log_dir_written + "PELKO.LOG", &log) == 0 &&
        file_identity(log, &view.identity) == 0) {
      view.file = &log;
      view.position = &position;
    }
    Recovery recovery = Recovery::kNothing;
    if (int error = recover_message(record, run.text_file, run.text_window, view, /*look_only=*/true, &recovery);
        error != 0)
      error_stop(error, place::kRecoverJournal, putting_right_failure(run, journal));
    if (recovery != Recovery::kNothing)
      add_closing_line(run, journal_label(run, journal) + ": " + recovery_line(record, recovery, /*done=*/false));
  }
  stop_on_file_error(close_file(journal), place::kCloseJournal, "closing", journal);
}

// Must run before the message's text is overwritten, with the current message, its log entry and
// both extents already filled in. The record holds the old and the new bytes, so a later run can
// put the message back or complete it.
void journal_rewrite(RunState& run) {
  if (!run.journal_file.is_open()) {
    OwnFileProblem problem = OwnFileProblem::kNone;
    const int error =
        open_own_file(run.file_system, journal_name(run), OwnFileMode::kCreate, &run.journal_file, &problem);
    if (problem != OwnFileProblem::kNone) refuse_journal(run, run.journal_file, problem, place::kOpenJournal);
    stop_on_file_error(error, place::kOpenJournal, "creating", run.journal_file);
    // Set only once creation has succeeded, so a file that refuse_journal left alone is never
    // removed by the end functions.
    run.journal_owned = true;
  }
  JournalRecord record;
  record.number = ++run.journal_records;
  record.base = run.base_identity;
  record.base_path = run.base_path;
  record.log = run.log_identity;
  record.text_offset = run.current.text_offset;
  record.log_position = run.log_position;
  record.log_entry = run.log_entry;
  record.old_extent = run.old_extent;
  record.new_extent = run.extent;
  stop_on_file_error(write_journal_record(run.journal_file, record, &run.journal_record), place::kWriteJournal,
                     "writing to", run.journal_file);
}

void end_journal(RunState& run) {
  if (!run.journal_owned) return;
  stop_on_file_error(close_file(run.journal_file), place::kCloseJournal, "closing", run.journal_file);
  // Cleared before the removal, so that end_journal_quietly, should it run after a failed removal,
  // does not close the file a second time.
  run.journal_owned = false;
  remove_journal(run, run.journal_file);
}

void end_journal_quietly(RunState& run) {
  if (!run.journal_owned) return;
  (void)close_file(run.journal_file);
  run.journal_owned = false;
  // With a message in doubt the journal stays on the disk, where the next run's
  // recover_from_journal finds it.
  if (!run.message_in_doubt) (void)remove_file(run.file_system, journal_name(run));
}

}  // namespace pelko
