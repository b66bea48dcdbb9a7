#include "platform/signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace pelko {
namespace {

std::atomic<int> g_stop_signal{0};

// Runs on a thread of its own that the system starts for the event. The
// run ends between two messages; for a closing console the system ends the
// process when this returns, so it waits a little for the run to get there.
BOOL WINAPI note_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: g_stop_signal = SIGINT; return TRUE;
    case CTRL_BREAK_EVENT: g_stop_signal = SIGBREAK; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_stop_signal = SIGTERM;
      Sleep(4000);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void catch_stop_signals() { SetConsoleCtrlHandler(note_console_event, TRUE); }

int stop_signal() { return g_stop_signal; }

}  // namespace pelko
