/*
 * Runs disk work on one thread fed by a queue. The ask calls append tasks under the mutex and
 * signal `work`; serve takes them from the front, does each with the mutex released, then books
 * the outcome and signals `done` when a waiter may go on. Tasks run in the order asked, so
 * `finished` reaching a task's number means that it and those before it are done. The first
 * failure is held until wait_for_disk_helper takes it; until then later writes and erasures are
 * passed over but still count as finished.
 */
#include "platform/disk_helper.h"

#include <algorithm>
#include <utility>

namespace pelko {
namespace {

void serve(DiskHelper& h) {
  std::unique_lock<std::mutex> lock(h.mutex);
  for (;;) {
    h.work.wait(lock, [&] { return h.stopping || !h.tasks.empty(); });
    // Tested on the queue, not on `stopping`, so that flushes and writes still queued at a stop
    // are made first.
    if (h.tasks.empty()) return;  // stopping, and nothing left
    // Copied and removed under the mutex, so that ask_writeback cannot extend a range already
    // being worked on.
    DiskHelper::Task task = h.tasks.front();
    h.tasks.pop_front();
    h.busy = true;
    lock.unlock();
    Status error;
    switch (task.kind) {
      case DiskHelper::Task::Kind::kWriteback: start_writeback(*task.file, task.from, task.to); break;
      case DiskHelper::Task::Kind::kFlush: error = sync_file(*task.file); break;
      case DiskHelper::Task::Kind::kErase: {
        // Marks are cleared only once what they guard is on the disk: after
        // a failed flush they stay.
        lock.lock();
        const bool failed_before = !h.failed.ok();
        lock.unlock();
        if (failed_before) break;
        static constexpr char kZeros[64] = {};
        // A range of 100 bytes takes one write of 64 and one of 36.
        for (std::uint64_t at = task.from; at < task.to && error.ok(); at += sizeof kZeros)
          error = write_at(*task.file, at, kZeros,
                           static_cast<std::size_t>(std::min<std::uint64_t>(sizeof kZeros, task.to - at)));
        break;
      }
      case DiskHelper::Task::Kind::kWrite: {
        // What follows a failure is not written: a commit mark never goes
        // behind a journal that did not reach the disk.
        lock.lock();
        const bool failed_before = !h.failed.ok();
        lock.unlock();
        if (!failed_before)
          error = task.past_cache ? write_past_cache(*task.file, task.from, task.data, task.size)
                                  : write_at(*task.file, task.from, task.data, task.size);
        break;
      }
    }
    // The outcome is booked under the same lock that lowers `busy`, so whoever finds the helper
    // idle also finds its failure.
    lock.lock();
    h.busy = false;
    ++h.finished;
    if (task.kind == DiskHelper::Task::Kind::kWriteback) {
      ++h.writebacks;
      h.writeback_bytes += task.to - task.from;
    }
    if (!error.ok() && h.failed.ok()) {
      h.failed = std::move(error);
      h.failed_kind = task.kind;
      h.failed_what = task.what;
    }
    // An empty queue serves wait_for_disk_helper; the second test wakes a waiter for task 5 as
    // soon as 5 is done, though 6 to 8 are still queued.
    if (h.tasks.empty() || (h.awaited != 0 && h.finished >= h.awaited)) h.done.notify_all();
  }
}

void ask(DiskHelper& h, const DiskHelper::Task& task) {
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    h.tasks.push_back(task);
    // The new count is the task's number: the first is 1, which leaves 0 for none.
    ++h.asked;
  }
  h.work.notify_one();
}

DiskHelper::Task write_task(File& file, std::uint64_t at, const char* data, std::size_t size, bool past_cache,
                            int what) {
  DiskHelper::Task task{DiskHelper::Task::Kind::kWrite, &file, at, at};
  task.data = data;
  task.size = size;
  task.past_cache = past_cache;
  task.what = what;
  return task;
}

}  // namespace

DiskHelper::~DiskHelper() { stop_disk_helper(*this); }

void start_disk_helper(DiskHelper& h) {
  if (h.thread.joinable()) return;
  // Cleared for a helper started again after a stop; left set, it would end the new thread at the
  // first empty queue.
  h.stopping = false;
  h.thread = std::thread([&h] { serve(h); });
}

void ask_writeback(DiskHelper& h, File& file, std::uint64_t from, std::uint64_t to) {
  if (from >= to) return;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    // With [0, 100) waiting last, asking for [100, 150) makes it [0, 150). The merged task keeps
    // its number. Only the last task is looked at, so no range moves ahead of other work.
    if (!h.tasks.empty()) {
      DiskHelper::Task& last = h.tasks.back();
      if (last.kind == DiskHelper::Task::Kind::kWriteback && last.file == &file && last.to == from) {
        last.to = to;
        return;
      }
    }
    h.tasks.push_back({DiskHelper::Task::Kind::kWriteback, &file, from, to});
    ++h.asked;
  }
  h.work.notify_one();
}

void ask_flush(DiskHelper& h, File& file, int what) {
  DiskHelper::Task task{DiskHelper::Task::Kind::kFlush, &file};
  task.what = what;
  ask(h, task);
}

void ask_erase(DiskHelper& h, File& file, std::uint64_t from, std::uint64_t to, int what) {
  DiskHelper::Task task{DiskHelper::Task::Kind::kErase, &file, from, to};
  task.what = what;
  // An empty range makes no task and takes no number.
  if (from < to) ask(h, task);
}

void ask_write(DiskHelper& h, File& file, std::uint64_t at, const char* data, std::size_t size, int what) {
  ask(h, write_task(file, at, data, size, /*past_cache=*/false, what));
}

void ask_write_past_cache(DiskHelper& h, File& file, std::uint64_t at, const char* data, std::size_t size, int what) {
  ask(h, write_task(file, at, data, size, /*past_cache=*/true, what));
}

std::uint64_t last_disk_task(DiskHelper& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.asked;
}

void wait_for_disk_task(DiskHelper& h, std::uint64_t task) {
  std::unique_lock<std::mutex> lock(h.mutex);
  // With no thread nothing raises `finished`, and the wait would not end.
  if (!h.thread.joinable()) return;
  h.awaited = task;
  h.done.wait(lock, [&] { return h.finished >= task; });
  h.awaited = 0;
}

HelperFailure wait_for_disk_helper(DiskHelper& h) {
  std::unique_lock<std::mutex> lock(h.mutex);
  // The last task leaves the queue before it is done, so an empty queue alone is not enough.
  if (h.thread.joinable()) h.done.wait(lock, [&] { return h.tasks.empty() && !h.busy; });
  // Kind and name may be left from an earlier failure; they mean something only when the status is
  // not ok.
  HelperFailure failure{std::move(h.failed), h.failed_kind, h.failed_what};
  h.failed = {};
  return failure;
}

void stop_disk_helper(DiskHelper& h) {
  if (!h.thread.joinable()) return;
  {
    // Dropped tasks are added to `finished`, or it would stay behind `asked` and a wait after a
    // new start could hang.
    std::lock_guard<std::mutex> lock(h.mutex);
    // Writebacks are only a start: those not begun are dropped.
    h.finished +=
        std::erase_if(h.tasks, [](const DiskHelper::Task& t) { return t.kind == DiskHelper::Task::Kind::kWriteback; });
    h.stopping = true;
  }
  h.work.notify_one();
  // Joined with the mutex released, since the helper needs it to work off its queue.
  h.thread.join();
}

}  // namespace pelko
