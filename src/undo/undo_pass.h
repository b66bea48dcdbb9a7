// The undo's steps through the pass: each header record whose text the
// undone run squeezed is put back (or, for pelko-check --undo, judged), and
// what the pass never reached is named at its end.
#pragma once

#include "run/run_state.h"

namespace pelko {

// The current record's message, when the run being undone squeezed its
// text: planned to be put back when its text is still what the run wrote,
// counted when it is its old text already, and named in a closing line when
// it is neither. With `look` nothing is planned; the totals count what an
// undo would put back.
void undo_current_message(RunState& run, bool look);

// After the pass: names each message of the undone run that no header
// record points at any more.
void name_messages_not_reached(RunState& run, bool look);

// The closing line that tells what the undo did (or, with `look`, would do).
std::string undo_account(const RunState& run, bool look);

}  // namespace pelko
