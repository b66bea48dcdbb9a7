#include "run/run_journal.h"

#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/stop_places.h"
#include "squeeze/journal_salvage.h"
#include "squeeze/rewrite_journal.h"
#include "store/journal_store.h"

namespace pelko {
namespace {

std::string journal_label(const RunState& run, const File& journal) {
  return cp437_text(journal_name(run)) + " (" + journal.host_path + ")";
}

// Tells why the journal's name is not used, and ends the run.
[[noreturn]] void refuse_journal(RunState& run, const File& journal, OwnFileProblem problem, const StopPlace& where) {
  add_closing_line(run.report,
                   journal_label(run, journal) + " " + own_file_problem_words(problem) +
                       ": it is not a journal of this program and was left as it is; remove it and run again");
  run.refused_to_start = true;
  error_stop(kPathFileAccessError, where);
}

}  // namespace

std::string entry_label(std::string_view entry) {
  const std::string number(entry.substr(0, 10));
  return number.rfind("Msg: ", 0) == 0 ? number : std::string("Msg: ?");
}

namespace {

// What the whole records of a journal that cannot be read whole tell of
// each text, for its refusal line.
std::string salvage_words(const Salvage& salvage) {
  if (salvage.messages.empty()) return "; no message record of it can be read whole";
  return "; of the " + std::to_string(salvage.messages.size()) + " message(s) its whole records name, " +
         std::to_string(salvage.old) + " are as they were, " + std::to_string(salvage.squeezed) + " squeezed whole, " +
         std::to_string(salvage.half_rewritten) + " half rewritten and " + std::to_string(salvage.neither) + " neither";
}

// A journal that cannot be read whole, or that names a text a stop left
// half rewritten, is never removed and never applied: each text that may
// be torn is named for the sysop, and the run refuses to start.
void refuse_unreadable(RunState& run, const File& journal, JournalContents contents, const Salvage& salvage,
                       bool look) {
  const std::string what = contents == JournalContents::kDamaged
                               ? " holds a damaged record"
                               : " holds no whole group, yet a message it names is half rewritten";
  const std::string line = journal_label(run, journal) + what + ": it was not applied and the file was left as it is" +
                           salvage_words(salvage) + "; check the message base, then remove it";
  if (look)
    add_stop_line(run, line + " (pelko will refuse it)", kPathFileAccessError);
  else
    add_closing_line(run.report, line);
  for (const SalvagedMessage& m : salvage.messages) {
    if (m.state != SalvagedState::kHalfRewritten && m.state != SalvagedState::kNeither) continue;
    const std::string state = m.state == SalvagedState::kHalfRewritten
                                  ? "is half rewritten, as a stop leaves a text"
                                  : "is neither as it was nor as the journal's record of it would rewrite it";
    const std::string told = entry_label(m.entry) + " (the text at offset " + std::to_string(m.text_offset) + " of " +
                             cp437_text(run.base.text_file.name) + ") " + state + ", and " +
                             journal_label(run, journal) +
                             " cannot be trusted to put it back: look at it and put it right by hand";
    if (look)
      add_stop_line(run, told, kPathFileAccessError);
    else
      add_closing_line(run.report, told);
  }
  if (look) return;
  run.refused_to_start = true;
  error_stop(kPathFileAccessError, place::kRecoverJournal);
}

// Whether every message of a journal written for another file is old or
// as the stopped run rewrote it in this MSG.BBS: then it is this base's,
// moved, copied or restored from a backup with it, and a note says so.
bool checks_out_here(RunState& run, const File& journal, const JournalGroup& group) {
  GroupRecovery probe;
  if (group.messages.empty() ||
      !put_texts_back(group, run.base.text_file, run.message.text_window, /*look_only=*/true, &probe).ok() ||
      probe.neither > 0)
    return false;
  add_note(run.report, journal_label(run, journal) + " was written for the message base " +
                           std::string(group.head.base_path) +
                           ", but every message of its group checks out here (a base moved, copied or restored from a"
                           " backup): it is taken as this base's");
  return true;
}

// Opens a journal left behind and reads its group. Returns false when
// there is none, or its group's own write was cut before any of it reached
// MSG.BBS; *unmarked tells a whole group whose commit mark is not there.
// Opened for reading only, it is a look: what a run would refuse is told,
// and false returned.
bool read_left_journal(RunState& run, File& journal, OwnFileMode mode, JournalGroup* group, bool* unmarked) {
  const bool look = mode == OwnFileMode::kExistingForReading;
  OwnFileProblem problem = OwnFileProblem::kNone;
  // Beside the file MSG.BBS really is, whatever name reached it.
  const Status opened = open_own_file_beside(run.base.text_file, kJournalName, mode, &journal, &problem);
  run.base.journal_left = run.base.journal_left || problem != OwnFileProblem::kNone || journal.is_open();
  if (problem != OwnFileProblem::kNone) {
    if (look) {
      add_stop_line(run, journal_label(run, journal) + " is not a plain file of its own: pelko will refuse it",
                    kPathFileAccessError);
      return false;
    }
    refuse_journal(run, journal, problem, place::kOpenJournal);
  }
  stop_on_status(opened, place::kOpenJournal, "opening", journal);
  if (!journal.is_open()) return false;
  JournalContents contents = JournalContents::kEmpty;
  std::string file;
  stop_on_status(read_journal_file(journal, &file), place::kRecoverJournal, "reading");
  parse_journal(file, &run.base.journal_bytes, &contents, group);
  if (contents != JournalContents::kGroup && contents != JournalContents::kUnmarked) {
    // No whole group to put back: what its whole records still name is
    // judged from the base before anything goes.
    Salvage salvage;
    if (const Status judged = salvage_journal(file, run.base.text_file, &salvage); !judged.ok())
      error_stop(judged.error, place::kRecoverJournal, file_failure("judging what it names from", judged));
    if (contents == JournalContents::kDamaged || salvage.half_rewritten > 0) {
      refuse_unreadable(run, journal, contents, salvage, look);
      return false;
    }
  }
  // What no run puts back is still told, never removed in silence.
  const std::string removed = look ? "pelko will remove it" : "it was removed";
  if (contents == JournalContents::kEmpty)
    add_note(run.report,
             journal_label(run, journal) +
                 " holds no group under way (a run stopped between two groups, every message whole): " + removed);
  if (contents == JournalContents::kCut)
    add_note(run.report, journal_label(run, journal) +
                             " holds a group whose journal write was cut before it was committed, so nothing of it"
                             " reached the message base: " +
                             removed);
  if (contents != JournalContents::kGroup && contents != JournalContents::kUnmarked) return false;
  *unmarked = contents == JournalContents::kUnmarked;
  // The same base: the same inode, and the same device or (the same file
  // system mounted through another device, as USB disks, LVM and network
  // shares are across reboots) the same full path. Putting a group back
  // checks every sector of each text besides.
  if (!is_this_base(run, group->head.base, group->head.base_path) && !checks_out_here(run, journal, *group)) {
    const std::string line = journal_label(run, journal) + " belongs to the message base " +
                             std::string(group->head.base_path) +
                             ", not to this one: " + (look ? "pelko will refuse it" : "it was left as it is") +
                             "; if this base is a copy of that one, run pelko there first, which puts the group"
                             " back, then copy the base again; if it is not, move " +
                             cp437_text(journal_name(run)) + " away";
    if (look) {
      add_stop_line(run, line, kPathFileAccessError);
      return false;
    }
    add_closing_line(run.report, line);
    run.refused_to_start = true;
    error_stop(kPathFileAccessError, place::kRecoverJournal);
  }
  return true;
}

// Removes the journal, and makes the removal stick: a journal that came
// back after a power cut would put back messages squeezed since.
void remove_journal(const RunState& run, File& journal) {
  if (const Status removed = remove_host_file(journal.host_path); !removed.ok())
    error_stop(removed.error, place::kClearJournal, "removing " + journal_label(run, journal) + ": " + removed.words);
  stop_on_status(sync_directory_of(journal), place::kClearJournal, "removing", journal);
}

// A read or write that failed while a group was put back: of MSG.BBS, or
// of the log.
std::string putting_right_failure(const RunState& run, const File& journal, const Status& failed) {
  return "putting back what " + journal_label(run, journal) + " records: " + failed.file->name + " (" +
         failed.file->host_path + "): " + failed.words;
}

std::string recovery_line(const GroupRecovery& r, bool done, bool unmarked) {
  std::string line;
  if (unmarked && r.put_back == 0 && r.entries_cut == 0 && r.neither == 0)
    return std::string(
               "holds a whole group whose commit mark is not there: none of its messages had been rewritten;"
               " ") +
           (done ? "it was removed" : "pelko will remove it");
  if (r.put_back > 0 || r.entries_cut > 0)
    line = "a run that stopped in the middle (killed, the power lost, or a write that failed) left " +
           std::to_string(r.put_back) + " message(s) of its last group not wholly old: " +
           (done ? std::string("they were put back as they were, ") +
                       (r.entries_cut > 0 ? "their log entries cut off (" + std::to_string(r.entries_cut) + "), "
                                          : std::string("no entry of theirs found in the log, ")) +
                       "to be squeezed again"
                 : std::string("pelko will put them back and squeeze them again"));
  if (r.neither > 0)
    line += std::string(line.empty() ? "" : "; ") + "it names " + std::to_string(r.neither) +
            " message(s) that are neither as they were nor as that run rewrote them: left alone";
  if (r.entries_kept > 0)
    line += "; the log " + std::string(done ? "keeps" : "will keep") + " the entries of the " +
            std::to_string(r.entries_kept) + " left alone";
  if (r.entries_cut > 0 && r.other_bytes_kept > 0)
    line += "; the " + std::to_string(r.other_bytes_kept) + " bytes that another run or program wrote to the log" +
            " behind the group's entries " + (done ? "stay" : "will stay");
  return line;
}

// A message that a stopped run's group left neither old nor rewritten was
// changed since by another program (or the disk gave back what it was not
// given): nothing can tell which bytes are right, so the pass leaves it and
// a line names it for the sysop.
void leave_unsure_texts_alone(RunState& run, const File& journal, const GroupRecovery& recovery, bool done) {
  for (const MessageFate& fate : recovery.messages) {
    if (fate.kind != MessageFate::Kind::kNeither) continue;
    run.base.left_alone.insert(fate.text_offset);
    add_closing_line(run.report, entry_label(fate.entry) + " (the text at offset " + std::to_string(fate.text_offset) +
                                     " of " + cp437_text(run.base.text_file.name) +
                                     ") is neither as it was nor as the run that " + "left " +
                                     journal_label(run, journal) + " rewrote it: " +
                                     (done ? "it was left as it is and not squeezed" : "pelko will leave it as it is") +
                                     "; look at it and put it right by hand");
  }
}

// Puts the group that a stopped run left back (with `look`, only finds
// what that would do), tells the line of it, and leaves alone what it
// found neither old nor rewritten.
GroupRecovery put_back_and_tell(RunState& run, const File& journal, const JournalGroup& group, bool unmarked,
                                const LogView& log, bool look) {
  GroupRecovery recovery;
  Status put = put_texts_back(group, run.base.text_file, run.message.text_window, look, &recovery);
  if (put.ok()) put = cut_group_entries(group, log, look, &recovery);
  if (!put.ok()) error_stop(put.error, place::kRecoverJournal, putting_right_failure(run, journal, put));
  // Put right by the next run: worth knowing, no harm, unless it leaves
  // messages alone (each then named by a line of its own).
  if (const std::string line = recovery_line(recovery, /*done=*/!look, unmarked); !line.empty())
    add_note(run.report, journal_label(run, journal) + ": " + line);
  leave_unsure_texts_alone(run, journal, recovery, /*done=*/!look);
  return recovery;
}

}  // namespace

std::string own_file_problem_words(OwnFileProblem problem) {
  switch (problem) {
    case OwnFileProblem::kSymbolicLink: return "is a symbolic link";
    case OwnFileProblem::kNotAPlainFile: return "is not a plain file";
    case OwnFileProblem::kMoreThanOneName: return "has another name as well (a hard link)";
    case OwnFileProblem::kTaken:
    case OwnFileProblem::kNone: break;
  }
  return "was taken by something else while the run went on";
}

bool is_this_base(const RunState& run, const FileIdentity& base, std::string_view path) {
  return base.inode == run.base.identity.inode && (base.device == run.base.identity.device || path == run.base.path);
}

std::string journal_name(const RunState& run) { return run.config.text_dir_written + std::string(kJournalName); }

void recover_from_journal(RunState& run) {
  File& journal = run.base.left_journal;
  JournalGroup group;
  bool unmarked = false;
  if (read_left_journal(run, journal, OwnFileMode::kExistingForUpdate, &group, &unmarked))
    put_back_and_tell(run, journal, group, unmarked, {&run.log.file, &run.log.position},
                      /*look=*/false);
  if (journal.is_open()) {
    // Emptied first: should the removal not reach the disk, an empty journal
    // comes back, not one that would put the group back again.
    stop_on_status(reset_journal(journal), place::kClearJournal, "emptying");
    run.base.left_journal_emptied = true;
  }
}

void remove_left_journal_at_stop(RunState& run) {
  File& journal = run.base.left_journal;
  if (!journal.is_open() || !run.base.left_journal_emptied) return;
  (void)close_file(journal);
  if (remove_host_file(journal.host_path).ok()) (void)sync_directory_of(journal);
}

void remove_left_journal(RunState& run) {
  File& journal = run.base.left_journal;
  if (!journal.is_open()) return;
  stop_on_status(close_file(journal), place::kCloseJournal, "closing", journal);
  remove_journal(run, journal);
}

GroupRecovery look_at_journal(RunState& run) {
  File journal;
  JournalGroup group;
  bool unmarked = false;
  GroupRecovery recovery;
  if (read_left_journal(run, journal, OwnFileMode::kExistingForReading, &group, &unmarked)) {
    File log;
    LogView view;
    if (open_for_reading(run.file_system, run.config.log_dir_written + "PELKO.LOG", &log).ok()) view.file = &log;
    recovery = put_back_and_tell(run, journal, group, unmarked, view, /*look=*/true);
  }
  stop_on_status(close_file(journal), place::kCloseJournal, "closing", journal);
  return recovery;
}

namespace {

void begin_journal_group(RunState& run) {
  if (run.commit.planned.empty()) {
    GroupHead head;
    head.number = ++run.commit.groups;
    head.base = run.base.identity;
    head.base_path = run.base.path;
    head.log = run.log.identity;  // its length at the group's start is set when the group is handed on
    head.slot_size = slot_size_for(run.commit.limit);
    // Room for the whole group at once: a string that doubles would hold
    // twice the group's bytes at its end.
    run.commit.journal.bytes.reserve(run.commit.limit + kGroupSlack);
    begin_group(head, &run.commit.journal);
  }
}

}  // namespace

std::size_t add_put_back_to_journal_group(RunState& run, std::string_view now, std::string_view old) {
  begin_journal_group(run);
  return add_written_out_to_group(run.message.header.text_offset, now, old, run.message.log_entry, &run.commit.journal);
}

std::size_t add_to_journal_group(RunState& run) {
  begin_journal_group(run);
  return add_to_group(run.message.header.text_offset, run.message.text, run.message.kept_runs, run.message.log_entry,
                      &run.commit.journal);
}

void journal_group(RunState& run, std::uint64_t log_length) {
  GroupCommit& c = run.commit;
  const bool banner_known = run.log.banner_sum != 0 && run.log.banner_at < log_length;
  set_log_place(log_length, banner_known ? log_length - run.log.banner_at : 0, banner_known ? run.log.banner_sum : 0,
                &c.handed.journal);
  finish_group(&c.handed.journal);
  if (run.commit.journal_off) return;
  // The log up to the group's start must be on the disk before the group
  // may need to be cut back to it; the entries of a group before it that
  // are not on the disk yet belong to a group whose journal holds, which
  // cuts the log back further.
  if (run.log.file.unflushed > 0) stop_on_status(sync_file(run.log.file), place::kSyncLog, "flushing", run.log.file);
  // Head and body, flush, the commit mark, flush: by the disk helper, while
  // the pass gathers the next group (finish_flushes waits for it).
  const GroupJournal& j = c.handed.journal;
  c.handed.mark = commit_mark(j);
  start_disk_helper(c.journal_helper);
  ask_write_past_cache(c.journal_helper, c.journal_file, c.handed.at, j.bytes.data(), j.bytes.size(), kWriteJournal);
  ask_flush(c.journal_helper, c.journal_file, kFlushJournal);
  ask_write(c.journal_helper, c.journal_file, c.handed.at + j.bytes.size(), c.handed.mark.data(), c.handed.mark.size(),
            kWriteJournal);
  ask_flush(c.journal_helper, c.journal_file, kFlushJournal);
}

void make_journal_file(RunState& run) {
  if (run.commit.journal_off || run.commit.journal_owned) return;
  // The journal a stopped run left, emptied, becomes this run's own: while
  // this run carries on the stopped run's part of the archive, which has no
  // end, no instant passes without a journal to tell of the stop.
  const bool left = run.base.left_journal.is_open();
  if (left) stop_on_status(close_file(run.base.left_journal), place::kCloseJournal, "closing", run.base.left_journal);
  OwnFileProblem problem = OwnFileProblem::kNone;
  const Status opened = open_own_file_beside(run.base.text_file, kJournalName,
                                             left ? OwnFileMode::kExistingForUpdate : OwnFileMode::kCreate,
                                             &run.commit.journal_file, &problem);
  if (problem != OwnFileProblem::kNone) refuse_journal(run, run.commit.journal_file, problem, place::kOpenJournal);
  stop_on_status(opened, place::kOpenJournal, left ? "opening" : "creating", run.commit.journal_file);
  run.commit.journal_owned = true;
  // A group's journal is written once and read only after a stop: it need
  // not pass through the host's cache, nor take room there.
  open_past_cache(run.commit.journal_file);
  stop_on_status(sync_directory_of(run.commit.journal_file), place::kOpenJournal, "creating", run.commit.journal_file);
}

void end_journal(RunState& run) {
  if (!run.commit.journal_owned) return;
  stop_on_status(close_file(run.commit.journal_file), place::kCloseJournal, "closing", run.commit.journal_file);
  run.commit.journal_owned = false;
  remove_journal(run, run.commit.journal_file);
}

void end_journal_quietly(RunState& run) {
  if (!run.commit.journal_owned) return;
  (void)close_file(run.commit.journal_file);
  run.commit.journal_owned = false;
  // Only when every message is whole, and the group's rewrites on the disk.
  const CommitStage stage = run.commit.stage;
  const bool in_base = stage == CommitStage::kRewriting || stage == CommitStage::kFlushing;
  if (stage == CommitStage::kInDoubt || stage == CommitStage::kFailed ||
      (in_base && (!sync_file(run.base.text_file).ok() || !sync_file(run.log.file).ok()))) {
    add_closing_line(run.report, journal_label(run, run.commit.journal_file) +
                                     " stays: the run stopped in the middle of a group; the next run puts that group's"
                                     " messages back as they were and squeezes them again");
    return;
  }
  // It tells the next run that this one stopped in its part of the archive.
  if (run.archive.torn) {
    add_closing_line(run.report, journal_label(run, run.commit.journal_file) +
                                     " stays: this stop could not end the run's part of the undo archive; the next run"
                                     " puts that right and carries the run on");
    return;
  }
  if (remove_host_file(run.commit.journal_file.host_path).ok()) (void)sync_directory_of(run.commit.journal_file);
}

}  // namespace pelko
