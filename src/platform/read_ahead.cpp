#include "platform/read_ahead.h"

#include <cstring>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file_open_policy.h"
#include "platform/host_io.h"
#include "platform/io_error.h"

namespace pelko {
namespace {

// The reads looped as read_at() loops them, without its seams: those are
// passed at the take.
void read_asked(ReadAhead& h) {
  h.got = 0;
  h.code = 0;
  h.host_reads = 0;
  while (h.got < h.size) {
    ++h.host_reads;
    std::size_t n = 0;
    if (HostCode code = host_read(h.handle, h.at + h.got, h.into + h.got, h.size - h.got, &n); code != 0) {
      h.code = code;
      return;
    }
    if (n == 0) return;
    h.got += n;
  }
}

void serve(ReadAhead& h) {
  std::unique_lock<std::mutex> lock(h.mutex);
  for (;;) {
    h.work.wait(lock, [&] { return h.stopping || h.state == ReadAhead::State::kAsked; });
    if (h.state != ReadAhead::State::kAsked) return;  // stopping, and nothing asked
    h.state = ReadAhead::State::kReading;
    h.read_begun.store(true, std::memory_order_release);
    lock.unlock();
    read_asked(h);
    lock.lock();
    h.state = ReadAhead::State::kRead;
    h.read_done.store(true, std::memory_order_release);
    h.done.notify_all();
  }
}

// A taker that finds the read under way yields this many times before it
// sleeps: when the pass goes faster than the reads (the header blocks
// alone, say), a wake-up for every part would cost more than the wait. One
// that finds it not yet begun sleeps at once: the helper waits for a core,
// and on a core shared with another program each yield may hand that
// program the core for its whole turn.
constexpr int kYieldsBeforeSleep = 200;

// Waits until the read asked is done; true when one was asked.
bool wait_for_read(ReadAhead& h) {
  for (int i = 0; i < kYieldsBeforeSleep && h.read_begun.load(std::memory_order_acquire) &&
                  !h.read_done.load(std::memory_order_acquire);
       ++i)
    std::this_thread::yield();
  std::unique_lock<std::mutex> lock(h.mutex);
  h.done.wait(lock, [&] { return h.state == ReadAhead::State::kIdle || h.state == ReadAhead::State::kRead; });
  const bool asked = h.state == ReadAhead::State::kRead;
  h.state = ReadAhead::State::kIdle;
  return asked;
}

}  // namespace

ReadAhead::~ReadAhead() { stop_read_ahead(*this); }

void start_read_ahead(ReadAhead& h) {
  if (h.thread.joinable()) return;
  h.stopping = false;
  h.state = ReadAhead::State::kIdle;
  h.thread = std::thread([&h] { serve(h); });
}

bool read_ahead_started(const ReadAhead& h) { return h.thread.joinable(); }

void ask_read_ahead(ReadAhead& h, const File& file, std::uint64_t at, char* into, std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.handle = file.handle;
    h.at = at;
    h.into = into;
    h.size = size;
    h.state = ReadAhead::State::kAsked;
    h.read_begun.store(false, std::memory_order_relaxed);
    h.read_done.store(false, std::memory_order_relaxed);
  }
  h.work.notify_one();
}

Status take_read_ahead(ReadAhead& h, File& file, std::size_t* got) {
  *got = 0;
  if (!wait_for_read(h) || h.code != 0) return read_at(file, h.at, h.into, h.size, got);
  // Each host read is counted now, where read_at() would have made it.
  for (long i = 0; i < h.host_reads; ++i)
    if (int injected = injected_fault(IoKind::kRead); injected != 0)
      return refuse(file, map_host_error(host_code_of_injected(injected), IoOp::kRead), std::strerror(injected));
  *got = h.got;
  return {};
}

void drop_read_ahead(ReadAhead& h) { (void)wait_for_read(h); }

void stop_read_ahead(ReadAhead& h) {
  if (!h.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.stopping = true;
  }
  h.work.notify_one();
  h.thread.join();
  h.state = ReadAhead::State::kIdle;
}

}  // namespace pelko
