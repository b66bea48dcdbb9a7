// The order of a run's writes and flushes, checked over the events the file
// layer records: what must be on the disk before the next step may rely on
// it. A crash state only shows a wrong order when a power cut falls in the
// narrow window it opens; these rules see it in every run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base_maker.h"
#include "platform/fault_injection.h"
#include "platform/io_record.h"
#include "programs/driver.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

bool ends_with(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

enum class Role { kBase, kLog, kJournal, kOther };

Role role_of(const std::string& path) {
  if (ends_with(path, "MSG.BBS")) return Role::kBase;
  if (ends_with(path, "PELKO.LOG")) return Role::kLog;
  if (ends_with(path, "PELKO.JNL")) return Role::kJournal;
  return Role::kOther;
}

bool all_zeros(const std::string& data) { return data.find_first_not_of('\0') == std::string::npos; }

// Walks the events and names the first one that comes too early, or "".
// `left_journal`: the run begins with a journal a stopped run left, which it
// puts back before its banner. The journal has three slots: a group's
// journal may be written while the group before it is rewritten and
// logged, whose commit mark is then on the disk.
std::string first_out_of_order(const std::vector<IoEvent>& events, bool left_journal) {
  std::map<Role, bool> unflushed;
  std::map<Role, bool> flush_failed;  // with a group committed: what it was to write may be lost for good
  int marks_written = 0;              // commit marks written since the journal's last flush
  int marks_on_disk = left_journal;   // commit marks on the disk, not yet cleared
  bool recovering = left_journal;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const IoEvent& e = events[i];
    const Role role = role_of(e.path);
    const std::string at = "event " + std::to_string(i) + ": ";
    const bool changes = e.kind == IoEvent::Kind::kWrite || e.kind == IoEvent::Kind::kTruncate;
    if (e.kind == IoEvent::Kind::kSyncFailed) {
      // Of a group's rewrites or entries: the journal must stay for them.
      if (marks_on_disk > 0) flush_failed[role] = true;
      continue;
    }
    if (e.kind == IoEvent::Kind::kSync) {
      unflushed[role] = false;
      if (role == Role::kJournal) {
        marks_on_disk += marks_written;
        marks_written = 0;
      }
      continue;
    }
    if (role == Role::kLog && e.kind == IoEvent::Kind::kWrite && e.data.rfind("PELKO v", 0) == 0) recovering = false;
    if (role == Role::kBase && changes && !recovering && marks_on_disk == 0)
      return at + "MSG.BBS rewritten before its group's commit mark was on the disk";
    if (role == Role::kLog && changes && recovering && unflushed[Role::kBase])
      return at + "the log cut before the messages put back were on the disk";
    if (role == Role::kJournal && e.kind == IoEvent::Kind::kWrite) {
      if (e.data.rfind("PELKOJN", 0) == 0 && unflushed[Role::kLog] && marks_on_disk == 0)
        return at + "a group's journal written before the log up to its start was on the disk";
      if (e.data.size() == 16 && ends_with(e.data, "COMMITTD")) {
        if (unflushed[Role::kJournal]) return at + "a commit mark written before its group's body was on the disk";
        ++marks_written;
      }
    }
    const bool empties =
        role == Role::kJournal && (e.kind == IoEvent::Kind::kTruncate || e.kind == IoEvent::Kind::kRemove ||
                                   (e.kind == IoEvent::Kind::kWrite && all_zeros(e.data)));
    if (empties) {
      if (unflushed[Role::kBase]) return at + "the journal emptied before MSG.BBS was on the disk";
      if (unflushed[Role::kLog]) return at + "the journal emptied before the log was on the disk";
      if (flush_failed[Role::kBase] || flush_failed[Role::kLog])
        return at + "the journal emptied after a flush of MSG.BBS or the log failed";
      // A commit mark cleared (its 16 bytes), or the whole journal.
      if (e.kind != IoEvent::Kind::kWrite) marks_on_disk = marks_written = 0;
      if (e.kind == IoEvent::Kind::kWrite && e.data.size() == 16 && marks_on_disk > 0) --marks_on_disk;
    }
    // Marks cleared are no group's body: a commit mark may be written while
    // the marks of the group before are cleared beside it, not yet flushed.
    if (changes && !empties) unflushed[role] = true;
  }
  return "";
}

// A generated base run in small groups, its events recorded.
struct Recorded {
  int exit_code = 0;
  std::vector<IoEvent> events;
};

Recorded run_recorded(const std::string& dir, FaultInjection* fault = nullptr) {
  RunInput input;
  input.command_line = "PELKO.CFG";
  input.root_dir = input.work_dir = dir;
  input.clock = testing::fixed_clock();
  input.group_limit = 12000;
  StandardStreams streams = captured_streams();
  Recorded r;
  g_io_record = &r.events;
  g_fault_injection = fault;
  r.exit_code = run_program(input, streams);
  g_fault_injection = nullptr;
  g_io_record = nullptr;
  return r;
}

TEST(WriteOrder, EveryStepWaitsForWhatItReliesOnToBeOnTheDisk) {
  testing::ScratchDir base;
  mkbase::BaseShape shape;
  shape.messages = 40;
  shape.max_body = 6000;
  mkbase::make_base(base.path, shape);

  // A run of several groups.
  testing::ScratchDir whole;
  testing::copy_files(base.path, whole.path);
  FaultInjection counting;
  const Recorded clean = run_recorded(whole.path, &counting);
  ASSERT_EQ(clean.exit_code, 0);
  int commits = 0;
  for (const IoEvent& e : clean.events) commits += ends_with(e.data, "COMMITTD");
  ASSERT_GE(commits, 3) << "several groups";
  EXPECT_EQ(first_out_of_order(clean.events, /*left_journal=*/false), "");

  // Runs stopped by a write that fails half done, at every write in turn,
  // or by a flush that fails, at every flush in turn, and the runs after
  // them, which put the group back.
  int recoveries = 0;
  for (const IoKind kind : {IoKind::kWrite, IoKind::kSync}) {
    for (long n = 1; n <= counting.done[static_cast<int>(kind)]; ++n) {
      SCOPED_TRACE((kind == IoKind::kWrite ? "write " : "flush ") + std::to_string(n) + " fails");
      testing::ScratchDir dir;
      testing::copy_files(base.path, dir.path);
      FaultInjection fault;
      fault.kind = kind;
      fault.nth = n;
      fault.short_write = true;
      const Recorded stopped = run_recorded(dir.path, &fault);
      EXPECT_NE(stopped.exit_code, 0);
      EXPECT_EQ(first_out_of_order(stopped.events, /*left_journal=*/false), "");
      const bool left = testing::file_exists(dir / "PELKO.JNL");
      const Recorded next = run_recorded(dir.path);
      EXPECT_EQ(next.exit_code, 0);
      EXPECT_EQ(first_out_of_order(next.events, left), "");
      for (const IoEvent& e : next.events) {
        if (left && role_of(e.path) == Role::kBase && e.kind == IoEvent::Kind::kWrite) {
          ++recoveries;
          break;
        }
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(recoveries, 0);
  std::printf(
      "[ %d groups in a whole run; %ld failing writes and %ld failing flushes, %d runs after them that put a"
      " group back ]\n",
      commits, counting.done[static_cast<int>(IoKind::kWrite)].load(),
      counting.done[static_cast<int>(IoKind::kSync)].load(), recoveries);
}

}  // namespace
}  // namespace pelko
