// The undo archive through a run (see squeeze/undo_archive.h): each group's
// record is appended before the group's journal is written (a full disk
// stops the run before any of its rewrites), and flushed before the journal
// lets the group go; an undo reads the last run back and cuts it
// off once its messages are put back. An archive that is not plainly this
// base's own file is never followed, written or cut.
#pragma once

#include <array>
#include <string>

#include "run/run_state.h"

namespace pelko {

// The archive's DOS name: beside MSG.BBS.
std::string archive_name(const RunState& run);

// Opens the archive left by earlier runs, if there is one (for reading only
// with `look`), and checks that it belongs to this base: an archive of
// another base, a damaged one, or a name that is no plain file stops the
// run (75) with a line that says so, nothing written (a look only tells).
// A record that a stop cut short at its end is cut off (a look tells it).
// REQUIRES: MSG.BBS is open and held, its identity and path known.
void open_archive(RunState& run, bool look);

// Adds the current message (squeezed and composed) to the group's record.
void add_to_archive(RunState& run);

// Appends the gathered group's record (behind the run's own record, for the
// run's first group), creating the archive if need be. The group's end
// flushes it, before the journal's marks are cleared.
void archive_group(RunState& run);

// After the journal's helper failed to write the record archive_group()
// handed it: what reached the file of it goes again.
// REQUIRES: the helper was waited for, and no later group was archived.
void archive_record_not_written(RunState& run);

// A run that a stop ended (it left a journal, and its part of the archive
// has no end) is carried on by this one: no run record of its own, so that
// an undo and UNDO_KEEP_RUNS take the two as one run.
// REQUIRES: the archive was opened, and a journal left behind put right.
void carry_on_stopped_run(RunState& run);

// At the normal end of a run that wrote to the archive: the run's end
// record, flushed.
void end_archive_run(RunState& run);

// At an error stop that the run saw: its part of the archive ends, so that
// only a kill or a power cut leaves a run with no end (and a journal). Should
// the end not be written, the journal stays to tell of the stop.
void end_archive_run_at_stop(RunState& run);

// At the normal end of a run: where UNDO_KEEP_RUNS says so, the oldest runs
// go from the archive.
void keep_last_runs(RunState& run);

// The archive's runs, as a closing line of pelko-check: how many, their
// banners and the file's size.
std::string archive_account(RunState& run);

// Of the keywords that `wanted` marks, those that began a line the runs in
// the archive dropped (read from the newest group back, at most so many
// groups): such a keyword is spelt as the messages spell it, though the
// messages of this run hold none of its lines.
// REQUIRES: the strip list was loaded.
std::array<bool, kStripSlots> keywords_dropped_before(RunState& run, const std::array<bool, kStripSlots>& wanted);

// An undo's plan: the last run the archive holds, read whole and checked.
// Returns false when the archive holds no run.
bool plan_undo(RunState& run);

// The archived message at `text_offset` of the run being undone, or nullptr.
UndoPlan::Message* undo_message_at(RunState& run, std::uint64_t text_offset);

// Its record, read from the archive when its group is not the one loaded.
const ArchivedMessage& archived_message(RunState& run, const UndoPlan::Message& message);

// Once every message of the undone run is put back and on the disk: the run
// is cut off the archive (which goes when nothing is left).
void cut_undone_run(RunState& run);

// Closes the archive, at any end.
void close_archive(RunState& run);

// Whether the archive's last run has ended, or it holds none: then no
// journal need stay to tell the next run of a stop in that run's part.
bool archive_runs_ended(const RunState& run);

}  // namespace pelko
