// A helper thread that reads on while the pass works: the part of a file
// that comes next is asked for, read meanwhile, and taken when the pass
// reaches it, as read_at() made at that moment would give it. The host's
// failures, and the failures a test injects, are told at the take, on the
// taking thread; a read asked and then dropped counts for nothing.
//
// One read is asked at a time. The helper touches only the handle of the
// file and the bytes it is given; the asker does not close the file while a
// read is asked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/file.h"

namespace pelko {

struct ReadAhead {
  enum class State { kIdle, kAsked, kReading, kRead };
  std::thread thread;
  std::mutex mutex;
  std::condition_variable work, done;
  State state = State::kIdle;
  // The read asked is begun, and done: a taker that finds it begun and not
  // yet done yields a while before it sleeps.
  std::atomic<bool> read_begun{false}, read_done{false};
  bool stopping = false;
  // The read asked: `size` bytes at `at` into `into`.
  NativeHandle handle = kNoHandle;
  std::uint64_t at = 0;
  char* into = nullptr;
  std::size_t size = 0;
  // What came of it: the bytes read, the host's failure (0: none), and the
  // host reads it took (a test's injected failures count them).
  std::size_t got = 0;
  unsigned long code = 0;
  long host_reads = 0;

  ReadAhead() = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();  // stops the helper, as stop_read_ahead() does
};

// Starts the helper's thread.
void start_read_ahead(ReadAhead& helper);

// Whether the helper's thread runs, so that a read can be asked.
bool read_ahead_started(const ReadAhead& helper);

// Asks for `size` bytes of `file` at `at` to be read into `into`.
// REQUIRES: the helper is started, no read is asked, `file` can be read,
// and `into` stays untouched until the read is taken or dropped.
void ask_read_ahead(ReadAhead& helper, const File& file, std::uint64_t at, char* into, std::size_t size);

// Waits for the read asked and takes it: success with *got bytes read (fewer
// than asked at the end of the file), or the failure, as read_at() tells it.
// A failure of the host's is read again on
// the spot and told as that read tells it.
[[nodiscard]] Status take_read_ahead(ReadAhead& helper, File& file, std::size_t* got);

// Waits for a read asked to be done, and forgets it.
void drop_read_ahead(ReadAhead& helper);

// Ends the helper: a read under way is finished and forgotten, and the
// thread is joined. Safe to call on a helper never started, and more than
// once.
void stop_read_ahead(ReadAhead& helper);

}  // namespace pelko
