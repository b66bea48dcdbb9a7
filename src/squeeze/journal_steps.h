// The rewrite journal through a run: the record a killed run left is put
// right before the pass, the run's own journal exists only while a message
// of it may be half written, and a journal that is not plainly this base's
// own file is never followed, written or removed.
#pragma once

#include <string>

#include "run/run_state.h"

namespace pelko {

// The journal's DOS name: beside MSG.BBS.
std::string journal_name(const RunState& run);

// Before the pass: puts right the message that a record of a killed run
// names, as the record says (see rewrite_journal.h), tells of it in a
// closing line, and removes the journal. Ends the run (75), leaving the
// file as it is, when the name is a link or not a plain file, or its record
// is damaged or belongs to another base.
// REQUIRES: the log, the text file and the base's identity are open and known.
void recover_from_journal(RunState& run);

// pelko-check: tells in a closing line what pelko would do with a record
// that a killed run left; writes nothing.
void look_at_journal(RunState& run);

// Writes the record of the current message's rewrite, creating the journal
// for the run's first one.
void journal_rewrite(RunState& run);

// At the normal end: the run's own journal is closed and removed.
void end_journal(RunState& run);

// At an early end: the run's own journal is closed, and removed unless a
// message may be half written; failures are ignored.
void end_journal_quietly(RunState& run);

}  // namespace pelko
