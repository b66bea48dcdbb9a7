// Rewrites committed in groups: the messages of a group are gathered (shown,
// measured, squeezed, journalled) before any of them is written; then the
// journal goes to the disk, the messages are rewritten one after the other
// and their entries logged in one write while the next group's journal goes
// to the disk, and MSG.BBS and the log are flushed before that group is
// rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/run_state.h"

namespace pelko {

// The writeback of the rewritten extents is started every so many bytes.
inline constexpr std::uint64_t kWritebackSpan = 4u << 20;

// Whether the extent at `offset` of `size` bytes overlaps a message of the
// gathered group (it must then see that message rewritten first).
bool overlaps_group(const GroupCommit& commit, std::uint64_t offset, std::uint64_t size);

// Adds the current message (composed, with run.message.log_entry) to the
// group, and hands the gathered group on once it is full.
void plan_rewrite(RunState& run);

// An undo's: adds the current message, whose extent is `now` and is to be
// `old` again, to the group (with run.message.log_entry, and in
// run.message.new_size the bytes of its text as the run left it: the old
// size is the whole extent's), and hands the group on once it is full.
void plan_put_back(RunState& run, std::string_view now, const std::string& old);

// Hands the gathered group on: once the group handed on before it is
// committed and the one before that on the disk, its undo record is
// written and its journal given to a disk helper to write and flush;
// meanwhile the group handed on before is rewritten and logged, and its
// closing flushes asked for. Does nothing when no message is gathered.
void hand_on_group(RunState& run);

// Once the handed group's journal is on the disk (waiting for it, and
// stopping the run if it did not get there): rewrites and logs its
// messages, and asks for the group's closing flushes and the journal's
// marks cleared. Does nothing when no group waits.
void rewrite_handed_group(RunState& run);

// Everything gathered written: the gathered group handed on, the one
// before it rewritten meanwhile, then the gathered one rewritten, logged
// and its flushes asked for.
void commit_group(RunState& run);

// Whether the group being rewritten is in the journal on the disk: then a
// failed rewrite or log entry is put right by the next run, never undone in
// place.
bool journal_holds_group(const GroupCommit& commit);

// What the commit rewrote, added to the run's totals.
inline void add_rewritten(RunTotals& totals, const RewriteTally& rewritten) {
  totals.squeezed += rewritten.messages;
  totals.bytes_removed += rewritten.bytes_removed;
}

// Waits for everything asked of the disk helpers: the handed group's
// journal, and the closing flushes of the groups committed; a failure ends
// the run.
void finish_flushes(RunState& run);

// At an early end: unless the end came from the group's own commit, the
// gathered messages are committed first, as they would have been one by
// one; then the disk helpers end, their flushes made. A failure on the way is
// ignored (the first one is reported), but a flush that failed keeps the
// journal.
void commit_group_before_stop(RunState& run);

}  // namespace pelko
