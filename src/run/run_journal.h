// The rewrite journal through a run: a group that a stopped run left is put
// back before the pass, the run's own journal holds each group on the disk
// before any of it reaches MSG.BBS and exists only while a group may be
// half done, and a journal that is not plainly this base's own file is never
// followed, written or removed.
#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"
#include "squeeze/rewrite_journal.h"

namespace pelko {

// Why an own work file's name (the journal, the undo archive) is not used:
// "is a symbolic link", ...
std::string own_file_problem_words(OwnFileProblem problem);

// Whether a record bound to the base `base` at `path` belongs to this run's
// base: the same inode, and the same device or (the same file system
// mounted through another device, as USB disks, LVM and network shares are
// across reboots) the same full path.
bool is_this_base(const RunState& run, const FileIdentity& base, std::string_view path);

// The journal's DOS name: beside MSG.BBS.
std::string journal_name(const RunState& run);

// Before the pass: puts back the group that a stopped run left (see
// rewrite_journal.h) and tells of it in a closing line; the journal stays
// open until remove_left_journal(). Ends the run (75), leaving the file as
// it is, when the name is a link or not a plain file, or its group is
// damaged or belongs to another base.
// REQUIRES: the log, the text file and the base's identity are open and known.
void recover_from_journal(RunState& run);

// Removes the journal a stopped run left, at the run's normal end (its
// part of the undo archive ended), unless the run made it its own.
void remove_left_journal(RunState& run);

// The same at an early end, once its group is put right; failures are
// ignored.
// REQUIRES: the undo archive's last run has ended, or it holds none.
void remove_left_journal_at_stop(RunState& run);

// pelko-check: tells in a closing line what pelko would do with a group
// that a stopped run left, writes nothing, and returns what putting it
// back would come to (no messages when there is none).
GroupRecovery look_at_journal(RunState& run);

// "Msg: 00123" from the log entry that begins with it.
std::string entry_label(std::string_view entry);

// Adds the current message (its text as the squeeze read it, its line table
// and run.message.log_entry) to the group being gathered, beginning one if need be.
// Returns where its record begins in the group's journal.
std::size_t add_to_journal_group(RunState& run);

// The same for a message an undo puts back: its extent `now`, to be `old`.
std::size_t add_put_back_to_journal_group(RunState& run, std::string_view now, std::string_view old);

// Hands the handed group's journal (run.commit.handed.journal, its slot
// run.commit.handed.at) to the journal's disk helper, which writes and
// flushes it and then its commit mark, unless the journal is switched off;
// `log_length` is the log's length at the group's start.
// REQUIRES: that helper has nothing else to do; make_journal_file() was called.
void journal_group(RunState& run, std::uint64_t log_length);

// Creates the run's journal file (empty, in its directory for good; the
// one a stopped run left, emptied, when there is one) before
// the run's first append to the undo archive: whatever stop tears an append
// (a kill, a power cut) then leaves a journal, and only behind a journal
// left is a record cut short at the archive's end the part of an append.
void make_journal_file(RunState& run);

// At the normal end: the run's own journal is closed and removed.
void end_journal(RunState& run);

// At an early end: the run's own journal is closed, and removed when every
// message is whole and on the disk; failures are ignored.
void end_journal_quietly(RunState& run);

}  // namespace pelko
