#include "run/group_commit.h"

#include <algorithm>

#include "platform/disk_helper.h"

#include "display/status_screen.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/message_text.h"
#include "run/run_archive.h"
#include "run/run_journal.h"
#include "run/run_log.h"
#include "run/screen_updates.h"
#include "run/stop_places.h"
#include "run/warnings.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/rewrite_journal.h"
#include "squeeze/text_rewrite.h"

namespace pelko {
namespace {

// While the journal holds a group, the entries of its messages go to the
// log in one write once they are rewritten (or before the run stops ahead
// of a rewrite): a stop in between puts every message of the group back,
// and cuts off what reached the log.
void log_rewritten(RunState& run) {
  GroupCommit& c = run.commit;
  if (c.entries.empty()) return;
  bool log_whole = true;
  const Status written = write_log_entries(run.log, c.entries, c.entry_ends, &log_whole);
  c.entries.clear();
  c.entry_ends.clear();
  stop_on_status(written, place::kWriteLogEntry, "writing to");
  c.stage = CommitStage::kRewriting;
}

// Stops the run before the current message's rewrite: the messages
// rewritten before it are logged first.
[[noreturn]] void stop_before_rewrite(RunState& run, int error, const StopPlace& where, const std::string& words) {
  log_rewritten(run);
  error_stop(error, where, words);
}

// The same for a read again of the texts that failed.
void stop_on_failed_reread(RunState& run, const Status& read) {
  if (!read.ok()) stop_before_rewrite(run, read.error, place::kReadTextToSqueeze, file_failure("reading", read));
}

// Once `p` is rewritten, and logged or held by its group's journal (a
// failure here parts nothing): the screen and the commit's tally take it.
void rewritten(GroupCommit& c, Console& console, const PlannedRewrite& p, const JournalMessage& journaled) {
  // An undo's screen shows the text as the run left it, then as it is put
  // back: the whole extent.
  show_new_size(console, journaled.written_out.empty() ? p.new_size : p.old_size);
  ++c.rewritten.messages;
  c.rewritten.bytes_removed += static_cast<std::int64_t>(p.old_size - p.new_size);
}

// Why the text as read again, `text`, is not rewritten as `journaled`
// plans it ("" when it is, its new extent then appended to *extent): a text
// that a board wrote since it was planned, or a file cut short under it, is
// never overwritten with the squeeze of what it held before.
std::string why_not_rewritten(std::string_view text, std::uint64_t old_size, const JournalMessage& journaled,
                              std::string* extent) {
  if (text.size() < old_size) return " is no longer whole: the file was cut short while the run went on";
  if (text != journaled.old_extent)
    return journaled.written_out.empty() ? " changed while the run went on" : " changed while the undo went on";
  if (!append_new_extent_of(journaled, extent)) return " does not take its kept lines";  // never: as planned
  return {};
}

// Rewrites one planned message in place and logs it, with the journal
// switched off: its new extent as the group's journal keeps it. With no
// journal to put it right, a rewrite whose write or log entry fails is
// undone in place, as far as that write goes: a message is squeezed and
// logged, or neither. (While the journal holds the group, runs of messages
// go through rewrite_run().)
void rewrite_planned(RunState& run, const GroupJournal& journal, const PlannedRewrite& p) {
  GroupCommit& c = run.commit;
  const JournalMessage journaled = message_in_group(journal, p.journal_at);
  // Read again from the file itself, not from what the pass read. (Only
  // grown: a resize to each text's size would fill it with zeros first.)
  if (c.text_now.size() < p.old_size) c.text_now.resize(p.old_size);
  std::size_t got = 0;
  stop_on_failed_reread(run, read_at(run.base.text_file, p.text_offset, c.text_now.data(), p.old_size, &got));
  const std::string_view old(c.text_now.data(), got);
  c.run_extent.clear();
  if (const std::string why = why_not_rewritten(old, p.old_size, journaled, &c.run_extent); !why.empty())
    stop_before_rewrite(
        run, kDeviceIoError, place::kWriteText,
        file_failure("rewriting", run.base.text_file) + ": the text at offset " + std::to_string(p.text_offset) + why);
  TextWindow& window = run.message.text_window;
  const auto put_old_back = [&] {
    return write_through(run.base.text_file, window, p.text_offset, old.data(), old.size()).ok();
  };
  c.stage = CommitStage::kInDoubt;
  if (const Status written =
          write_through(run.base.text_file, window, p.text_offset, c.run_extent.data(), c.run_extent.size());
      !written.ok()) {
    if (put_old_back()) c.stage = CommitStage::kRewriting;
    stop_on_status(written, place::kWriteText, "writing to");
  }
  bool log_whole = true;
  const std::size_t end = journaled.entry.size();
  if (const Status logged = write_log_entries(run.log, journaled.entry, {&end, 1}, &log_whole); !logged.ok()) {
    if (put_old_back() && log_whole) c.stage = CommitStage::kRewriting;
    stop_on_status(logged, place::kWriteLogEntry, "writing to");
  }
  c.stage = CommitStage::kRewriting;
  rewritten(c, run.screen.console, p, journaled);
}

// Where the gathered extents lie, with the one planned last.
void widen_planned(RunState& run, std::uint64_t from, std::uint64_t to) {
  run.commit.planned_from = run.commit.planned.empty() ? from : std::min(run.commit.planned_from, from);
  run.commit.planned_to = run.commit.planned.empty() ? to : std::max(run.commit.planned_to, to);
}

}  // namespace

namespace {

// Texts mostly follow one another through the file: one that lies beyond
// a group's bounds needs no look at each of its planned extents.
bool overlaps(const std::vector<PlannedRewrite>& planned, std::uint64_t from, std::uint64_t to, std::uint64_t offset,
              std::uint64_t size) {
  if (planned.empty() || offset >= to || offset + size <= from) return false;
  return std::any_of(planned.begin(), planned.end(), [&](const PlannedRewrite& p) {
    return offset < p.text_offset + p.old_size && p.text_offset < offset + size;
  });
}

}  // namespace

bool journal_holds_group(const GroupCommit& commit) { return !commit.journal_off && commit.journal_owned; }

bool overlaps_group(const GroupCommit& c, std::uint64_t offset, std::uint64_t size) {
  return overlaps(c.planned, c.planned_from, c.planned_to, offset, size) ||
         (c.handed.waiting && overlaps(c.handed.planned, c.handed.from, c.handed.to, offset, size));
}

namespace {

// After a message is planned: the gathered group is handed on once it is
// full (and the group handed on before it rewritten meanwhile).
void after_planning(RunState& run) {
  if (run.commit.journal.bytes.size() >= run.commit.limit) hand_on_group(run);
}

}  // namespace

void plan_rewrite(RunState& run) {
  make_kept_run_bytes(run.message.line_table, run.message.text, &run.message.kept_runs);
  const std::size_t journal_at = add_to_journal_group(run);
  add_to_archive(run);
  const std::uint64_t from = run.message.header.text_offset;
  widen_planned(run, from, from + run.message.old_size);
  run.commit.planned.push_back({from, run.message.old_size, run.message.new_size, journal_at});
  run.commit.entry_bytes += run.message.log_entry.size();
  after_planning(run);
}

void plan_put_back(RunState& run, std::string_view now, const std::string& old) {
  const std::size_t journal_at = add_put_back_to_journal_group(run, now, old);
  const std::uint64_t from = run.message.header.text_offset;
  widen_planned(run, from, from + now.size());
  run.commit.planned.push_back({from, now.size(), run.message.new_size, journal_at});
  run.commit.entry_bytes += run.message.log_entry.size();
  after_planning(run);
}

void finish_flushes(RunState& run) {
  // Both helpers are waited for; the journal's failure is told first, as it
  // comes first in a group's life.
  HelperFailure failed = wait_for_disk_helper(run.commit.journal_helper);
  if (HelperFailure base = wait_for_disk_helper(run.commit.base_helper); failed.status.ok()) failed = std::move(base);
  if (!failed.status.ok()) {
    // A flush that failed may have lost what it was to write, even if a
    // later one succeeds, and after any failure the helper clears no marks:
    // the journal then stays.
    run.commit.stage = CommitStage::kFailed;
    if (failed.what == kWriteArchive) archive_record_not_written(run);
    switch (failed.what) {
      case kEraseJournalMarks: stop_on_status(failed.status, place::kClearJournal, "emptying"); break;
      case kWriteJournal: stop_on_status(failed.status, place::kWriteJournal, "writing to"); break;
      case kFlushJournal: stop_on_status(failed.status, place::kWriteJournal, "flushing"); break;
      case kFlushText: stop_on_status(failed.status, place::kSyncText, "flushing"); break;
      case kFlushArchive: stop_on_status(failed.status, place::kWriteArchive, "flushing"); break;
      case kWriteArchive: stop_on_status(failed.status, place::kWriteArchive, "writing to"); break;
      default: stop_on_status(failed.status, place::kSyncLog, "flushing");
    }
  }
  if (run.commit.stage == CommitStage::kFlushing) run.commit.stage = CommitStage::kGathering;
}

namespace {

// While the journal holds the group, messages planned one right behind the
// other in the file are rewritten with one write, their texts read again
// with one read just before it: no more bytes than this at a time.
constexpr std::uint64_t kLongestRewriteRun = 64 * 1024;

// The end of the run of planned messages from `from` on.
std::size_t rewrite_run_end(const std::vector<PlannedRewrite>& planned, std::size_t from) {
  std::size_t to = from + 1;
  std::uint64_t bytes = planned[from].old_size;
  while (to < planned.size() && planned[to].text_offset == planned[to - 1].text_offset + planned[to - 1].old_size &&
         bytes + planned[to].old_size <= kLongestRewriteRun)
    bytes += planned[to++].old_size;
  return to;
}

// Rewrites the messages [from, to) of `planned`, which lie one right behind
// the other, as rewrite_planned() does each, with one read and one write:
// the texts read again are checked one by one, and those before the first
// that is changed or cut short are rewritten before the run stops there.
// REQUIRES: the journal holds the group.
void rewrite_run(RunState& run, const GroupJournal& journal, const std::vector<PlannedRewrite>& planned,
                 std::size_t from, std::size_t to) {
  GroupCommit& c = run.commit;
  const std::uint64_t at = planned[from].text_offset;
  const std::size_t span = static_cast<std::size_t>(planned[to - 1].text_offset + planned[to - 1].old_size - at);
  if (c.text_now.size() < span) c.text_now.resize(span);
  std::size_t got = 0;
  stop_on_failed_reread(run, read_at(run.base.text_file, at, c.text_now.data(), span, &got));
  const std::string_view now(c.text_now.data(), got);
  c.run_extent.clear();
  c.run_messages.clear();
  std::string why;  // why the run stops at message `k`
  std::size_t k = from;
  for (; k < to; ++k) {
    const PlannedRewrite& p = planned[k];
    const JournalMessage journaled = message_in_group(journal, p.journal_at);
    const std::string_view text = now.substr(std::min<std::size_t>(p.text_offset - at, now.size()), p.old_size);
    why = why_not_rewritten(text, p.old_size, journaled, &c.run_extent);
    if (!why.empty()) break;
    c.run_messages.push_back(journaled);
  }
  if (k > from) {
    c.stage = CommitStage::kInDoubt;
    stop_on_status(
        write_through(run.base.text_file, run.message.text_window, at, c.run_extent.data(), c.run_extent.size()),
        place::kWriteText, "writing to");
    for (std::size_t m = from; m < k; ++m) {
      const JournalMessage& journaled = c.run_messages[m - from];
      c.entries.append(journaled.entry);
      c.entry_ends.push_back(c.entries.size());
      rewritten(c, run.screen.console, planned[m], journaled);
    }
  }
  if (!why.empty()) {
    stop_before_rewrite(run, kDeviceIoError, place::kWriteText,
                        file_failure("rewriting", run.base.text_file) + ": the text at offset " +
                            std::to_string(planned[k].text_offset) + why);
  }
}

// After a group's rewrites into MSG.BBS, `size_before` bytes long before
// them: stops when another program cut the file short meanwhile (a rewrite
// in the instant after its text was read again may have grown it back in
// part, with NULs in any gap).
void stop_if_cut_under_rewrites(RunState& run, std::uint64_t size_before) {
  std::uint64_t size_after = 0;
  stop_on_status(file_size(run.base.text_file, &size_after), place::kWriteText, "reading the size of",
                 run.base.text_file);
  if (size_after >= size_before) return;
  error_stop(kDeviceIoError, place::kWriteText,
             file_failure("rewriting", run.base.text_file) + ": another program cut the file short from " +
                 std::to_string(size_before) + " bytes while the run rewrote its texts, and it is " +
                 std::to_string(size_after) +
                 " bytes long now (a rewrite may have grown it back in part); look at the end of the file, or"
                 " restore it from a backup");
}

// Rewrites and logs the messages of a group whose journal is on the disk,
// then asks for its closing flushes and its marks cleared (its journal
// written at `at`).
void rewrite_group(RunState& run, const GroupJournal& journal, const std::vector<PlannedRewrite>& planned,
                   std::uint64_t at) {
  GroupCommit& c = run.commit;
  c.stage = CommitStage::kRewriting;
  // Each text is read again just before its write; a file that another
  // program cuts short in the instant between is seen once the group is
  // written (a look at the size of each write would cost a tenth of the
  // run, as it waits for the writeback under way).
  std::uint64_t size_before = 0;
  stop_on_status(file_size(run.base.text_file, &size_before), place::kReadTextToSqueeze, "reading the size of",
                 run.base.text_file);
  for (std::size_t from = 0; from < planned.size();) {
    const std::size_t to = journal_holds_group(run.commit) ? rewrite_run_end(planned, from) : from + 1;
    if (journal_holds_group(run.commit))
      rewrite_run(run, journal, planned, from, to);
    else
      rewrite_planned(run, journal, planned[from]);
    for (; from < to; ++from) {
      const PlannedRewrite& p = planned[from];
      // The helper starts the writeback of every few megabytes written, so
      // that the flush at the group's end has little left to wait for.
      if (c.written_to <= p.text_offset || c.written_from > p.text_offset) c.written_from = p.text_offset;
      c.written_to = std::max(c.written_to, p.text_offset + p.old_size);
      if (c.written_to - c.written_from >= kWritebackSpan) {
        ask_writeback(c.base_helper, run.base.text_file, c.written_from, c.written_to);
        c.written_from = c.written_to;
      }
    }
  }
  ask_writeback(c.base_helper, run.base.text_file, c.written_from, c.written_to);
  c.written_from = c.written_to;
  log_rewritten(run);
  stop_if_cut_under_rewrites(run, size_before);
  // The group's end: MSG.BBS and the log flushed (its undo record is on
  // the disk already), then the journal's marks cleared, while the pass
  // gathers the next group (it only reads meanwhile).
  ask_flush(c.base_helper, run.base.text_file, kFlushText);
  ask_flush(c.base_helper, run.log.file, kFlushLog);
  // The cleared marks go to the disk with the next group's journal, before
  // their slot is written again.
  if (journal_holds_group(run.commit)) {
    const JournalMarks marks = journal_marks(journal, at);
    ask_erase(c.base_helper, c.journal_file, marks.head_from, marks.head_to, kEraseJournalMarks);
    ask_erase(c.base_helper, c.journal_file, marks.commit_from, marks.commit_to, kEraseJournalMarks);
  }
  c.stage = CommitStage::kFlushing;
}

}  // namespace

void hand_on_group(RunState& run) {
  GroupCommit& c = run.commit;
  if (c.planned.empty()) return;
  // A MSG.BBS that could only be opened for reading stops the run at its
  // first rewrite, before a journal is made for a group it cannot write.
  if (!run.base.text_file.can_write) {
    add_closing_line(run.report, read_only_base_warning(run.base.text_file));
    stop_on_status(write_at(run.base.text_file, c.planned.front().text_offset, "", 0), place::kWriteText, "writing to");
  }
  // A stop from here to the end leaves both groups as they are: the one
  // handed on before is not rewritten, and the gathered one not handed on
  // again.
  c.handing_on = true;
  // The group handed on before is committed (its journal on the disk), and
  // the one before it on the disk, its slot free.
  finish_flushes(run);
  // Groups go into the journal's slots by turns, each into the slot of the
  // group three before it, whose cleared marks went to the disk with a later
  // journal. (A group passes its limit by one text at most, no longer than
  // kLongestText: the slots, kGroupSlack larger than the limit, hold it.)
  static_assert(2 * (kLongestText + 1) + 4096 < kGroupSlack, "a slot holds a group that passes its limit by one text");
  const int slot = c.next_slot;
  c.next_slot = (slot + 1) % kJournalSlots;
  c.stage = CommitStage::kJournaling;
  // The group's undo record is written before its journal (a full disk
  // stops the run before any of its rewrites), behind records that are all
  // on the disk: only the archive's last record is ever one that a power
  // cut may tear, and the journal file is there by then to tell of it.
  make_journal_file(run);
  archive_group(run);
  // The group handed on before keeps its bytes for its rewrites, which
  // follow while the helper writes this group's journal: this group's
  // head holds the log's length once those are logged.
  const bool rewrite_before = c.handed.waiting;
  const std::uint64_t before_at = c.handed.at;
  const std::uint64_t log_length = run.log.position + (rewrite_before ? c.handed.entry_bytes : 0);
  std::swap(c.handed.journal, c.journal);
  std::swap(c.handed.planned, c.planned);
  c.handed.from = c.planned_from;
  c.handed.to = c.planned_to;
  c.handed.entry_bytes = c.entry_bytes;
  c.handed.at = static_cast<std::uint64_t>(slot) * slot_size_of(c.handed.journal);
  c.entry_bytes = 0;
  start_disk_helper(c.journal_helper);
  start_disk_helper(c.base_helper);
  journal_group(run, log_length);
  c.handed.waiting = true;
  // The record is flushed while the group before is rewritten: it is on
  // the disk before any of the group's rewrites.
  if (run.archive.file.is_open() && run.archive.index.size > run.archive.group_from)
    ask_flush(c.journal_helper, run.archive.file, kFlushArchive);
  if (rewrite_before) rewrite_group(run, c.journal, c.planned, before_at);
  c.planned.clear();
  c.journal.bytes.clear();
  c.handing_on = false;
}

void rewrite_handed_group(RunState& run) {
  GroupCommit& c = run.commit;
  if (!c.handed.waiting) return;
  c.handed.waiting = false;  // whatever happens now, it is not waited for again
  finish_flushes(run);
  rewrite_group(run, c.handed.journal, c.handed.planned, c.handed.at);
  c.handed.planned.clear();
}

void commit_group(RunState& run) {
  hand_on_group(run);
  rewrite_handed_group(run);
  // The last cleared marks go to the disk as well: no group of the journal
  // is put back once what follows (the run's summary, another base's run in
  // a shared log) is written. (By the helper that cleared them, behind
  // them.)
  if (journal_holds_group(run.commit)) ask_flush(run.commit.base_helper, run.commit.journal_file, kFlushJournal);
}

void commit_group_before_stop(RunState& run) {
  const CommitStage stage = run.commit.stage;
  try {
    // A group whose journal the helper has is finished first, then the one
    // gathered.
    if (!run.commit.handing_on && (stage == CommitStage::kGathering || stage == CommitStage::kFlushing ||
                                   (stage == CommitStage::kJournaling && run.commit.handed.waiting)))
      commit_group(run);
  } catch (const RunEnd&) {
    // The report tells of the first failure; the journal, if it holds the
    // group, stays for the next run.
  }
  stop_disk_helper(run.commit.journal_helper);
  stop_disk_helper(run.commit.base_helper);
  const HelperFailure journal_failure = wait_for_disk_helper(run.commit.journal_helper);
  if (journal_failure.what == kWriteArchive && !journal_failure.status.ok()) archive_record_not_written(run);
  const bool journal_failed = !journal_failure.status.ok();
  if (!wait_for_disk_helper(run.commit.base_helper).status.ok() || journal_failed)
    run.commit.stage = CommitStage::kFailed;
  else if (run.commit.stage == CommitStage::kFlushing)
    run.commit.stage = CommitStage::kGathering;
}

}  // namespace pelko
