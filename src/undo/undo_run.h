// pelko --undo: the archive's last run put back, then cut off the archive;
// and pelko-check --undo's look at what it would put back.
#pragma once

#include "run/run_state.h"

namespace pelko {

// The undo, from its start to its normal end: the exit code.
int undo_run(RunState& run);

// The undo's pass: every record whose text the undone run squeezed, put
// back (or judged, with `look`), chosen or not (the board number may have
// been the mistake).
void undo_records(RunState& run, bool look);

}  // namespace pelko
