// The pass over MSGHDR.BBS that every program makes, and the reading ahead
// of MSG.BBS beside it.
#pragma once

#include "run/run_state.h"

namespace pelko {

// The next record, from record 1 to the last complete one, that is not
// passed over, decoded into run.message.header. Returns false after the
// last (at once when pelko-check finds no MSGHDR.BBS). A stop signal ends
// the run between two records, the messages gathered so far done first.
bool next_record(RunState& run);

// Through a pass the texts mostly come in file order: while the pass works
// through the window, a helper reads the part behind it.
void start_reading_ahead(CurrentMessage& message);

// Before MSG.BBS is closed.
void stop_reading_ahead(CurrentMessage& message);

}  // namespace pelko
