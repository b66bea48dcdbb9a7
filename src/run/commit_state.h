// The group commit's own part of the run's state: the messages gathered, the
// group's journal, the disk helpers, and where the commit stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk_helper.h"
#include "platform/file.h"
#include "squeeze/rewrite_journal.h"

namespace pelko {

// A group's journal stays below this (some 900 messages), so that the
// run's memory stays small: two journals are held, the one a disk helper
// writes and the one the pass gathers, which holds the group before it
// while that is rewritten (peak memory some 14 MiB).
inline constexpr std::size_t kGroupJournalBytes = 4u << 20;
// What the group commit asks the disk helpers for, told back with a
// failure: the stop then names the step it failed in.
enum HelperWork : int {
  kFlushText = 1,
  kFlushLog,
  kWriteJournal,
  kFlushJournal,
  kEraseJournalMarks,
  kFlushArchive,
  kWriteArchive,
};

// What a group's journal may pass its limit by: the last message's record.
inline constexpr std::size_t kGroupSlack = 64u << 10;

// The size of the journal file's slots for groups of `limit` bytes: the
// largest group that passes its limit by no more than the slack.
inline std::uint64_t slot_size_for(std::size_t limit) {
  constexpr std::uint64_t kPage = 4096;
  return (limit + kGroupSlack + kPage) / kPage * kPage;
}

// A message of the group being gathered, to be rewritten when it is
// committed. Its old extent, new extent and log entry are taken back from
// its record in the group's journal.
struct PlannedRewrite {
  std::uint64_t text_offset = 0;
  std::uint64_t old_size = 0;
  std::uint64_t new_size = 0;
  std::size_t journal_at = 0;  // where its record begins in the group's journal
};

// Where the group commit stands, and so what a stop at this point leaves on
// the disk, and whether the journal may go.
enum class CommitStage {
  kGathering,   // no group on the disk that is not flushed: the journal may go
  kFlushing,    // the last group is rewritten, and the helper flushes it and clears its marks while the next gathers
  kJournaling,  // the group's journal is being written (the next may gather): nothing of the group is in MSG.BBS yet
  kRewriting,   // the journal is on the disk; the messages rewritten so far are logged
  kInDoubt,  // a message is rewritten and not yet logged (its group's entries go in one write): the journal must stay
  kFailed,   // a flush failed, and what it was to write may be lost: the journal must stay
};

// A group handed on: its journal is written and flushed by a disk helper
// while the group before it is rewritten and the pass gathers the next
// group; its rewrites follow when that one is handed on (or the run ends).
struct HandedGroup {
  GroupJournal journal;
  std::string mark;  // its commit mark, which the helper writes behind it
  std::vector<PlannedRewrite> planned;
  std::uint64_t from = 0, to = 0;  // the bytes its extents lie within
  std::uint64_t entry_bytes = 0;   // the size of its log entries
  std::uint64_t at = 0;            // the journal slot it is written in
  bool waiting = false;            // its journal is with the helper, its rewrites to come
};

// What the group commit rewrote over the run: the driver adds it to the
// run's totals once the pass is done.
struct RewriteTally {
  std::uint64_t messages = 0;
  std::int64_t bytes_removed = 0;  // sum of old_size - new_size (an undo's: negative, the bytes it adds)
};

struct GroupCommit {
  CommitStage stage = CommitStage::kGathering;
  RewriteTally rewritten;
  std::vector<PlannedRewrite> planned;
  std::uint64_t planned_from = 0, planned_to = 0;  // the bytes the planned extents lie within
  GroupJournal journal;                            // the journal of the group being gathered
  std::uint64_t entry_bytes = 0;                   // the size of its log entries
  HandedGroup handed;
  int next_slot = 0;                       // the journal slot the next group goes in
  bool handing_on = false;                 // a group is being handed on (a stop then commits nothing more)
  std::size_t limit = kGroupJournalBytes;  // a group is committed once its journal is this large
  bool journal_off = false;                // the benchmark's measure of the journal's cost: no journal at all
  std::uint64_t groups = 0;                // groups begun
  File journal_file;                       // the run's own PELKO.JNL beside MSG.BBS, once it has one
  bool journal_owned = false;              // this run made it (and so removes it)
  // Two disk helpers, so that the waits of flushes of different files
  // overlap: one writes a group's undo record and journal and flushes them,
  // while the other starts the writeback of the rewritten extents
  // and makes the closing flushes of the group before (MSG.BBS and the log,
  // then its journal marks cleared) while the next group is gathered.
  DiskHelper journal_helper;
  DiskHelper base_helper;
  std::uint64_t written_from = 0, written_to = 0;  // extents written since the last writeback asked
  std::string text_now;                            // planned texts as the file holds them just before their rewrite
  std::string run_extent;                          // the new extents of a run of planned texts, one behind the other
  std::vector<JournalMessage> run_messages;        // their records in the journal
  std::string entries;                             // the log entries of the group's messages rewritten so far
  std::vector<std::size_t> entry_ends;             // where each of them ends
};

}  // namespace pelko
