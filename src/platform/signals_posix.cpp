#include "platform/signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace pelko {
namespace {

// The handler may run on any thread of the process (the disk helper's as
// well as the pass's), so the flag is an atomic, which a handler may set.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

extern "C" void note_stop_signal(int signal_number) { g_stop_signal.store(signal_number, std::memory_order_relaxed); }

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a key wait ends when a stop signal comes
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int stop_signal() { return g_stop_signal.load(std::memory_order_relaxed); }

}  // namespace pelko
