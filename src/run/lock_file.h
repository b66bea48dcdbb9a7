// Runs of PELKO are kept apart by locks where the file system has them, and
// by a lock file everywhere (a share without locks, or a mix of hosts where
// the locks work for one run only): PELKO.LCK beside the real MSG.BBS,
// created exclusively, one line naming who holds it and when that process
// started, so that a later process given the same id is not taken for it:
//
//   PELKO tbbs-host 4711 6f1c...e2/123456
//
// The log has its lock file too, beside the real PELKO.LOG, so that runs of
// two bases that share one log never write it at once; where the log lies
// in the base's directory the one lock file guards both.
//
// A lock file left by a process that is gone on this host is taken over:
// moved to a name of the taker's own as one step and read again there, so
// that of two takers only one can; one of a running process, or of another
// host (whose processes cannot be seen from here), stops the run with 70 and
// a line that says how to clear it.
#pragma once

#include "run/run_state.h"

namespace pelko {

// Takes the lock file beside the log. Stops the run (70) when another run
// holds it.
// REQUIRES: PELKO.LOG is open and held as far as the file system holds it.
void take_log_lock_file(RunState& run);

// Takes the lock file beside MSG.BBS, unless it is the log's. Stops the run
// (70) when another run holds it.
// REQUIRES: MSG.BBS is open and held as far as the file system holds it.
void take_lock_file(RunState& run);

// The same look for a run that only reads the base: whether a run holds the
// lock file (then it stops, 70); nothing is created or taken over.
void look_at_lock_file(RunState& run);

// Removes the run's own lock files, at any end of the run; `checked` (the
// normal end): a failure to close it stops the run.
void drop_lock_file(RunState& run, bool checked);

}  // namespace pelko
