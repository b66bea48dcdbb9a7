// Where the file system holds no locks (a network share without its lock
// service), a run holds its base by a lock file instead: PELKO.LCK beside
// MSG.BBS, created exclusively, one line naming who holds it:
//
//   PELKO tbbs-host 4711
//
// A lock file left by a process that is gone on this host is taken over; one
// of a running process, or of another host (whose processes cannot be seen
// from here), stops the run with 70 and a line that says how to clear it.
#pragma once

#include "run/run_state.h"

namespace pelko {

// Takes the lock file when a hold of MSG.BBS or PELKO.LOG found no locks.
// Stops the run (70) when another holds it.
void take_lock_file(RunState& run);

// The same look for a run that only reads the base: whether a run holds the
// lock file (then it stops, 70); nothing is created or taken over.
void look_at_lock_file(RunState& run);

// Removes the run's own lock file, at any end of the run.
void drop_lock_file(RunState& run);

}  // namespace pelko
