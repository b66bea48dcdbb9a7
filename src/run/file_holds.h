// A file of the run held against other runs and programs, or the run
// stopped: a holder that bars the hold refuses the run before it writes
// anything (70, a line naming the holder); any other failure of the hold is
// an error stop of its own.
#pragma once

#include "run/error_stop.h"
#include "run/run_state.h"

namespace pelko {

// `holder_told`: a line that names the holder was added already (a look
// that found the base held), and no second one is.
// REQUIRES: `file` is open.
void hold_or_stop(RunState& run, File& file, HoldMode mode, const StopPlace& where, bool holder_told = false);

}  // namespace pelko
