// pelko: the squeeze run, from its start to its normal end.
#pragma once

#include "run/run_state.h"

namespace pelko {

// Squeezes every chosen message of the base, group by group; returns the
// exit code of its normal end.
int squeeze_run(RunState& run);

}  // namespace pelko
