// A helper thread that keeps the disk busy while the pass goes on: it writes
// and flushes a group's journal while the group before it is rewritten,
// makes that group's closing flushes while the next group is gathered, and
// starts the writeback of what was written (so that a later flush has little
// left to wait for). The run hands it work and goes on; it waits for the
// helper only where a promise needs the work done (before a group is handed
// on, and at every end of the run).
//
// The helper touches only the files it is handed, and only with writeback,
// flush, the bytes it is given and zeros written over a few bytes; the run
// does not write to a file while a flush, erasure or write of it is pending.
// Two helpers may share a file, each writing bytes of it the other does not.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/file.h"

namespace pelko {

struct DiskHelper {
  struct Task {
    enum class Kind { kWriteback, kFlush, kErase, kWrite } kind;
    File* file;
    std::uint64_t from = 0, to = 0;  // kWriteback, kErase: the range; kWrite: from is where
    const char* data = nullptr;      // kWrite: the bytes, `size` of them
    std::size_t size = 0;
    bool past_cache = false;  // kWrite: with write_past_cache
    int what = 0;             // the caller's own name for the work, told back with its failure
  };
  std::thread thread;
  std::mutex mutex;
  std::condition_variable work, done;
  std::deque<Task> tasks;
  bool busy = false;      // a task is under way
  bool stopping = false;  // the helper is to end
  // Tasks by number: the last asked, the last done (in order), and the one
  // the asker waits for (0: none).
  std::uint64_t asked = 0, finished = 0, awaited = 0;
  // The first failure of a flush or an erasure, until it is taken.
  Status failed;
  Task::Kind failed_kind = Task::Kind::kFlush;
  int failed_what = 0;
  // Writeback started, for the tests: ranges and bytes.
  std::uint64_t writebacks = 0, writeback_bytes = 0;

  DiskHelper() = default;
  DiskHelper(const DiskHelper&) = delete;
  DiskHelper& operator=(const DiskHelper&) = delete;
  ~DiskHelper();  // stops the helper, as stop_disk_helper() does
};

// Starts the helper's thread.
void start_disk_helper(DiskHelper& helper);

// Asks for the writeback of bytes [from, to) of `file` to be started.
// Consecutive ranges of one file are merged while they wait.
void ask_writeback(DiskHelper& helper, File& file, std::uint64_t from, std::uint64_t to);

// Asks for `file` to be flushed, for bytes [from, to) of it to be
// overwritten with zeros, or for `size` bytes of `data` to be written at
// `at` (neither flushed), in the order asked. Once a flush, an erasure or a
// write has failed, no erasure or write is made until the failure is taken.
// `what` is the caller's own name for the work, which a failure tells back.
// REQUIRES (ask_write): `data` stays as it is until the helper was waited for.
void ask_flush(DiskHelper& helper, File& file, int what = 0);
void ask_erase(DiskHelper& helper, File& file, std::uint64_t from, std::uint64_t to, int what = 0);
void ask_write(DiskHelper& helper, File& file, std::uint64_t at, const char* data, std::size_t size, int what = 0);
// The same, the bytes written with write_past_cache.
void ask_write_past_cache(DiskHelper& helper, File& file, std::uint64_t at, const char* data, std::size_t size,
                          int what = 0);

// The number of the task asked last (0: none yet), for wait_for_disk_task.
std::uint64_t last_disk_task(DiskHelper& helper);

// Waits until the task numbered `task`, and every one asked before it, is
// done (or dropped, for a writeback of a helper stopped). A failure stays to
// be told by wait_for_disk_helper.
void wait_for_disk_task(DiskHelper& helper, std::uint64_t task);

// The first flush, erasure or write that failed.
struct HelperFailure {
  Status status;  // ok: none
  DiskHelper::Task::Kind kind = DiskHelper::Task::Kind::kFlush;
  int what = 0;  // as it was asked
};

// Waits until every task asked so far is done. Returns the first flush,
// erasure or write that failed (none: its status ok), which is then forgotten.
[[nodiscard]] HelperFailure wait_for_disk_helper(DiskHelper& helper);

// Ends the helper: writebacks not yet begun are dropped (they are only a
// start), flushes asked are made, and the thread is joined. Safe to call on a
// helper never started, and more than once.
void stop_disk_helper(DiskHelper& helper);

}  // namespace pelko
