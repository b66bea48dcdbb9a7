#include "platform/disk_helper.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dos_name.h"
#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using Kind = DiskHelper::Task::Kind;

struct TwoFiles {
  testing::ScratchDir dir;
  File a, b;
  TwoFiles() {
    const FileSystemView view = make_file_system_view(dir.path, dir.path);
    EXPECT_EQ(open_for_update(view, "A.BBS", &a).error, 0);
    EXPECT_EQ(open_for_update(view, "B.BBS", &b).error, 0);
    const std::string bytes(64, 'x');
    EXPECT_EQ(write_at(a, 0, bytes.data(), bytes.size()).error, 0);
    EXPECT_EQ(write_at(b, 0, bytes.data(), bytes.size()).error, 0);
  }
};

// Counts the flushes of the files while it lives.
struct CountingFaults {
  FaultInjection plan;
  CountingFaults() { g_fault_injection = &plan; }
  ~CountingFaults() { g_fault_injection = nullptr; }
  long syncs() const { return plan.done[static_cast<int>(IoKind::kSync)]; }
};

struct Range {
  File* file;
  std::uint64_t from, to;
  bool operator==(const Range&) const = default;
};

std::vector<Range> waiting_writebacks(const DiskHelper& h) {
  std::vector<Range> ranges;
  for (const DiskHelper::Task& t : h.tasks)
    if (t.kind == Kind::kWriteback) ranges.push_back({t.file, t.from, t.to});
  return ranges;
}

TEST(DiskHelper, RangesOfOneFileThatFollowOnAreMergedWhileTheyWait) {
  TwoFiles f;
  DiskHelper h;  // not started: the tasks wait
  ask_writeback(h, f.a, 0, 10);
  ask_writeback(h, f.a, 10, 20);  // follows on: merged
  ask_writeback(h, f.a, 20, 20);  // empty: nothing asked
  ask_writeback(h, f.b, 20, 30);  // another file
  ask_writeback(h, f.a, 30, 40);  // not after the last task
  ask_writeback(h, f.a, 45, 50);  // a gap
  ask_flush(h, f.a);
  ask_writeback(h, f.a, 50, 64);  // a flush between: not merged across it
  EXPECT_EQ(waiting_writebacks(h),
            (std::vector<Range>{{&f.a, 0, 20}, {&f.b, 20, 30}, {&f.a, 30, 40}, {&f.a, 45, 50}, {&f.a, 50, 64}}));

  start_disk_helper(h);
  EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);
  EXPECT_TRUE(h.tasks.empty());
  EXPECT_EQ(h.writebacks, 5u);
  EXPECT_EQ(h.writeback_bytes, 20u + 10 + 10 + 5 + 14);
}

// The asker may wait for one task of its own rather than the whole queue:
// tasks are numbered as asked (a writeback merged into the one before it is
// none of its own), and the writebacks a stop drops count as done.
TEST(DiskHelper, ATaskIsWaitedForByItsNumber) {
  TwoFiles f;
  DiskHelper h;
  EXPECT_EQ(last_disk_task(h), 0u);
  ask_writeback(h, f.a, 0, 10);
  ask_writeback(h, f.a, 10, 20);  // merged
  EXPECT_EQ(last_disk_task(h), 1u);
  const std::string bytes = "written";
  ask_write(h, f.b, 0, bytes.data(), bytes.size());
  const std::uint64_t write = last_disk_task(h);
  EXPECT_EQ(write, 2u);
  ask_flush(h, f.b);
  start_disk_helper(h);
  wait_for_disk_task(h, write);
  std::string read(bytes.size(), '?');
  std::size_t got = 0;
  ASSERT_EQ(read_at(f.b, 0, read.data(), read.size(), &got).error, 0);
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);

  for (int i = 0; i < 100; ++i) ask_writeback(h, i % 2 ? f.a : f.b, 0, 64);
  stop_disk_helper(h);
  start_disk_helper(h);
  ask_flush(h, f.a);
  wait_for_disk_task(h, last_disk_task(h));  // would never end if a dropped writeback were still owed
  EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);
}

TEST(DiskHelper, TheFirstFailureIsReportedOnceWithItsFileAndItsKind) {
  struct Case {
    const char* name;
    Kind failing;
    IoKind operation;
  };
  for (const Case& c : {Case{"flush", Kind::kFlush, IoKind::kSync}, Case{"erasure", Kind::kErase, IoKind::kWrite}}) {
    SCOPED_TRACE(c.name);
    TwoFiles f;
    CountingFaults faults;
    faults.plan.kind = c.operation;
    faults.plan.nth = c.failing == Kind::kFlush ? 2 : 1;  // the second task fails; the one after it is still made
    faults.plan.error = EIO;
    DiskHelper h;
    start_disk_helper(h);
    // Each task named by the caller: the failure tells which it was.
    ask_flush(h, f.a, 1);
    if (c.failing == Kind::kFlush) {
      ask_flush(h, f.b, 2);
    } else {
      ask_erase(h, f.b, 8, 16, 2);
    }
    ask_flush(h, f.a, 3);
    const HelperFailure failed = wait_for_disk_helper(h);
    EXPECT_EQ(failed.status.error, kDeviceIoError);
    EXPECT_EQ(failed.status.file, &f.b);
    EXPECT_EQ(failed.kind, c.failing);
    EXPECT_EQ(failed.what, 2);
    EXPECT_EQ(faults.syncs(), c.failing == Kind::kFlush ? 3 : 2);
    // Taken once: the next wait has nothing to report.
    EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);
  }
}

TEST(DiskHelper, AnErasureWritesZerosOverItsRangeOnly) {
  TwoFiles f;
  DiskHelper h;
  start_disk_helper(h);
  ask_erase(h, f.b, 3, 3);  // empty: nothing asked
  ask_erase(h, f.b, 1, 2);
  ask_erase(h, f.b, 60, 200);  // past the end: the file grows
  ask_flush(h, f.b);
  EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);
  std::string bytes(200, '?');
  std::size_t got = 0;
  ASSERT_EQ(read_at(f.b, 0, bytes.data(), bytes.size(), &got).error, 0);
  EXPECT_EQ(got, 200u);
  EXPECT_EQ(bytes, "x" + std::string(1, '\0') + std::string(58, 'x') + std::string(140, '\0'));
}

TEST(DiskHelper, StoppingMakesTheFlushesAskedAndDropsWritebacksNotBegun) {
  TwoFiles f;
  CountingFaults faults;
  DiskHelper h;
  // Never started: stopping and waiting do nothing, and do not hang.
  stop_disk_helper(h);
  EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);

  // Asked before the thread runs, then stopped at once, as an error stop or
  // a signal stop does: some writebacks may be begun, every flush is made.
  for (int i = 0; i < 100; ++i) ask_writeback(h, i % 2 ? f.a : f.b, 0, 64);
  ask_flush(h, f.a);
  ask_erase(h, f.b, 0, 64);
  ask_flush(h, f.b);
  start_disk_helper(h);
  stop_disk_helper(h);
  EXPECT_FALSE(h.thread.joinable());
  EXPECT_TRUE(h.tasks.empty());
  EXPECT_LE(h.writebacks, 100u);
  EXPECT_EQ(faults.syncs(), 2);
  std::string bytes(64, '?');
  std::size_t got = 0;
  ASSERT_EQ(read_at(f.b, 0, bytes.data(), bytes.size(), &got).error, 0);
  EXPECT_EQ(bytes, std::string(64, '\0'));
  stop_disk_helper(h);  // once more: nothing happens
  EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);

  // A stopped helper can be started again for the next group.
  start_disk_helper(h);
  ask_flush(h, f.a);
  EXPECT_EQ(wait_for_disk_helper(h).status.error, 0);
  EXPECT_EQ(faults.syncs(), 3);
}

}  // namespace
}  // namespace pelko
