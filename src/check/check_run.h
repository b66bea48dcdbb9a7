// pelko-check: what pelko (or pelko --undo) would do, told, nothing written.
#pragma once

#include "run/run_state.h"

namespace pelko {

// pelko-check, its pass, and again with the keywords it suggests: the exit
// code.
int check_run(RunState& run);

// pelko-check --undo: what an undo would put back.
int check_undo_run(RunState& run);

}  // namespace pelko
