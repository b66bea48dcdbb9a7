// The stop signals: SIGINT, SIGTERM and SIGHUP are noted when they come and
// acted on by the run between two messages, so that no message is left half
// done.
#pragma once

namespace pelko {

// Installs the handlers (the real program only).
void catch_stop_signals();

// The stop signal that came, or 0.
int stop_signal();

}  // namespace pelko
