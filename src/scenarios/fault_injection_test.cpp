// Whole runs that fail at every single file operation in turn.
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "platform/io_record.h"
#include "programs/driver.h"
#include "run/error_stop.h"
#include "testing/base_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::FixtureMessage;
using testing::read_file;

using testing::kNul;

const std::vector<FixtureMessage> kBase = {
    {.number = 1, .text = "Path: a\rX-Mailer: m\rSubject: one\r\rBody one\r" + kNul},
    {.number = 2, .board = 3, .text = "Path: local\r\rNot chosen\r" + kNul},
    {.number = 3, .text = "Path: b\r      folded line\rSubject: three\r\rBody three\r" + kNul},
    {.number = 4, .text = "\x01PELKO\rPath: c\r\rSqueezed before\r" + kNul},
    {.number = 5, .text = "Path: d\rPath: e\rSubject: five\r\rBody five\r" + kNul},
};

// The extents of the fixture's texts.
struct Extent {
  int number;
  std::size_t at, size;
};
std::vector<Extent> extents() {
  std::vector<Extent> e;
  std::vector<std::uint32_t> offsets = testing::text_offsets(kBase);
  for (std::size_t i = 0; i < kBase.size(); ++i) e.push_back({kBase[i].number, offsets[i], kBase[i].text.size()});
  return e;
}

struct Reference {
  std::string text_before, text_after, headers;
};

Reference reference() {
  testing::ScratchDir dir;
  testing::write_base(dir.path, kBase);
  Reference r;
  r.text_before = read_file(dir / "MSG.BBS");
  r.headers = read_file(dir / "MSGHDR.BBS");
  EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, 0);
  r.text_after = read_file(dir / "MSG.BBS");
  return r;
}

std::array<long, kIoKinds> count_operations() {
  testing::ScratchDir dir;
  testing::write_base(dir.path, kBase);
  FaultInjection counting;
  g_fault_injection = &counting;
  testing::run_whole("pelko.cfg", dir.path);
  g_fault_injection = nullptr;
  std::array<long, kIoKinds> done{};
  for (int k = 0; k < kIoKinds; ++k) done[static_cast<std::size_t>(k)] = counting.done[static_cast<std::size_t>(k)];
  return done;
}

// Every file operation in turn fails once; a write also fails half done,
// and as a failing disk does, every write from the nth on (whole or half
// done). The run ends with the report of the first failure; every message
// is then wholly old or wholly squeezed and logged once, or the journal
// stays (the run says so) and the next run puts everything right.
TEST(FaultInjection, EveryFailingFileOperationEndsTheRunCleanly) {
  const Reference ref = reference();
  ASSERT_NE(ref.text_before, ref.text_after);
  const std::array<long, kIoKinds> counts = count_operations();
  const char* kind_names[] = {"open", "read", "write", "sync", "close"};
  const char* write_variants[] = {"", " (short)", " (and every write after it)", " (short, and every write after it)"};
  int points = 0, journal_left = 0;
  for (int k = 0; k < kIoKinds; ++k) {
    ASSERT_GT(counts[static_cast<std::size_t>(k)], 0) << kind_names[k];
    for (int variant = 0; variant < (k == static_cast<int>(IoKind::kWrite) ? 4 : 1); ++variant) {
      for (long n = 1; n <= counts[static_cast<std::size_t>(k)]; ++n) {
        SCOPED_TRACE(std::string(kind_names[k]) + " " + std::to_string(n) + write_variants[variant]);
        ++points;
        testing::ScratchDir dir;
        testing::write_base(dir.path, kBase);
        FaultInjection plan;
        plan.kind = static_cast<IoKind>(k);
        plan.nth = n;
        // A write done in part is "Disk full" whatever the system says of the
        // rest, so the short writes fail with EIO.
        plan.short_write = variant % 2 == 1;
        plan.lasting = variant >= 2;
        plan.error = plan.kind == IoKind::kWrite && !plan.short_write ? ENOSPC : EIO;
        g_fault_injection = &plan;
        auto run = testing::run_whole("pelko.cfg", dir.path);
        g_fault_injection = nullptr;

        // The report names the error that the errno maps to, and so does the exit code.
        const std::set<int> expected = plan.kind == IoKind::kWrite ? std::set<int>{kDiskFull}
                                       : plan.kind == IoKind::kOpen
                                           ? std::set<int>{kDeviceIoError, kPathFileAccessError}
                                           : std::set<int>{kDeviceIoError};
        EXPECT_TRUE(expected.count(run.exit_code)) << run.exit_code;
        EXPECT_EQ(run.streams.out.rfind("\r\n" + std::string(error_text(run.exit_code)) + " in module PELKO", 0), 0u)
            << run.streams.out;
        // And the plain line after it names the file and the system's reason.
        EXPECT_EQ(run.streams.err.rfind("pelko: ", 0), 0u) << run.streams.err;
        EXPECT_NE(run.streams.err.find(std::strerror(plan.error)), std::string::npos) << run.streams.err;
        EXPECT_NE(run.streams.err.find(dir.path), std::string::npos) << "the host path: " << run.streams.err;
        EXPECT_EQ(read_file(dir / "MSGHDR.BBS"), ref.headers);

        if (testing::file_exists(dir / "PELKO.JNL")) {
          // A group in doubt is never undone in place by a write that could
          // fail half done as well: the journal stays for the next run.
          ++journal_left;
          EXPECT_NE(run.streams.err.find("PELKO.JNL (" + dir / "PELKO.JNL" + ") stays"), std::string::npos)
              << run.streams.err;
        } else {
          // Every message is wholly old or wholly squeezed, and the log holds
          // exactly one entry for each squeezed one.
          const std::string text = read_file(dir / "MSG.BBS");
          ASSERT_EQ(text.size(), ref.text_before.size());
          std::multiset<int> squeezed;
          for (const Extent& e : extents()) {
            const std::string now = text.substr(e.at, e.size);
            const bool old = now == ref.text_before.substr(e.at, e.size);
            const bool done = now == ref.text_after.substr(e.at, e.size);
            EXPECT_TRUE(old || done) << "message " << e.number;
            if (done && !old) squeezed.insert(e.number);
          }
          if (testing::file_exists(dir / "PELKO.LOG")) {
            EXPECT_EQ(testing::logged_numbers(read_file(dir / "PELKO.LOG")), squeezed);
          } else {
            EXPECT_TRUE(squeezed.empty());
          }
        }
        // Once the disk is sound again, one more run leaves the base as a
        // run with no failure does.
        auto again = testing::run_whole("pelko.cfg", dir.path);
        ASSERT_EQ(again.exit_code, 0) << again.streams.out << again.streams.err;
        EXPECT_EQ(read_file(dir / "MSG.BBS"), ref.text_after);
        EXPECT_EQ(testing::logged_numbers(read_file(dir / "PELKO.LOG")), (std::multiset<int>{1, 3, 5}));
        EXPECT_FALSE(testing::file_exists(dir / "PELKO.JNL"));
        // No message was squeezed without its undo record: undoing the two
        // runs (or the one, when the failed run squeezed nothing) gives the
        // base as it was.
        for (int undo = 0; undo < 3 && testing::file_exists(dir / "PELKO.UND"); ++undo)
          EXPECT_EQ(testing::run_whole("--undo pelko.cfg", dir.path).exit_code, 0);
        EXPECT_FALSE(testing::file_exists(dir / "PELKO.UND"));
        EXPECT_EQ(read_file(dir / "MSG.BBS"), ref.text_before);
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(journal_left, 0);
  std::printf("[ fault points exercised: %d, %d of them leaving the journal ]\n", points, journal_left);
}

// Runs on `dir` in small groups, so that the disk helper still holds one
// group's flushes while the next is gathered.
int run_in_small_groups(const std::string& dir) {
  RunInput input;
  input.command_line = "PELKO.CFG";
  input.root_dir = input.work_dir = dir;
  input.clock = testing::fixed_clock();
  input.group_limit = 6000;
  StandardStreams streams = captured_streams();
  return run_program(input, streams);
}

TEST(FaultInjection, AFailureInAnyGroupLeavesWhatWasWrittenFlushedAndTheNextRunPutsItRight) {
  testing::ScratchDir base;
  mkbase::BaseShape shape;
  shape.messages = 40;
  shape.max_body = 6000;
  mkbase::make_base(base.path, shape);
  const auto copy_base = [&](const testing::ScratchDir& to) { testing::copy_files(base.path, to.path); };
  const std::string before = read_file(base / "MSG.BBS");
  std::string after;
  std::multiset<int> all_squeezed;
  FaultInjection counting;
  {
    testing::ScratchDir reference;
    copy_base(reference);
    g_fault_injection = &counting;
    ASSERT_EQ(run_in_small_groups(reference.path), 0);
    g_fault_injection = nullptr;
    after = read_file(reference / "MSG.BBS");
    all_squeezed = testing::logged_numbers(read_file(reference / "PELKO.LOG"));
  }
  for (IoKind kind : {IoKind::kRead, IoKind::kWrite, IoKind::kSync}) {
    for (long n = 1; n <= counting.done[static_cast<std::size_t>(kind)]; ++n) {
      SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", operation " + std::to_string(n));
      testing::ScratchDir dir;
      copy_base(dir);
      FaultInjection plan;
      plan.kind = kind;
      plan.nth = n;
      std::vector<IoEvent> events;
      g_fault_injection = &plan;
      g_io_record = &events;
      EXPECT_NE(run_in_small_groups(dir.path), 0);
      g_io_record = nullptr;
      g_fault_injection = nullptr;
      // Whatever the helper was doing when the run stopped, every write to
      // the base and its log was flushed after it before the run ended.
      std::map<std::string, bool> unflushed;
      for (const IoEvent& e : events) {
        if (e.kind == IoEvent::Kind::kWrite) unflushed[e.path] = true;
        if (e.kind == IoEvent::Kind::kSync) unflushed[e.path] = false;
      }
      EXPECT_FALSE(unflushed[dir / "MSG.BBS"]);
      EXPECT_FALSE(unflushed[dir / "PELKO.LOG"]);
      // And one more run leaves the base as a run with no failure does.
      ASSERT_EQ(run_in_small_groups(dir.path), 0);
      EXPECT_EQ(read_file(dir / "MSG.BBS"), after);
      EXPECT_EQ(testing::logged_numbers(read_file(dir / "PELKO.LOG")), all_squeezed);
      EXPECT_FALSE(testing::file_exists(dir / "PELKO.JNL"));
      // The undo archive took no harm either (its records are written by the
      // helper from the second group on): undoing both runs gives the base
      // as it was.
      for (int undo = 0; undo < 3 && testing::file_exists(dir / "PELKO.UND"); ++undo)
        EXPECT_EQ(testing::run_whole("--undo PELKO.CFG", dir.path).exit_code, 0);
      EXPECT_FALSE(testing::file_exists(dir / "PELKO.UND"));
      EXPECT_EQ(read_file(dir / "MSG.BBS"), before);
      if (HasFailure()) return;
    }
  }
  std::printf("[ %ld reads, %ld writes and %ld flushes failed in turn ]\n", counting.done[1].load(),
              counting.done[2].load(), counting.done[3].load());
}

// The number of a run's first write to MSG.BBS on `base`, from a run that
// counts (0: none).
long first_rewrite_of(const std::vector<FixtureMessage>& base) {
  testing::ScratchDir dir;
  testing::write_base(dir.path, base);
  std::vector<IoEvent> events;
  FaultInjection counting;
  g_io_record = &events;
  g_fault_injection = &counting;
  EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, 0);
  g_io_record = nullptr;
  g_fault_injection = nullptr;
  long writes = 0;
  for (const IoEvent& e : events) {
    if (e.kind != IoEvent::Kind::kWrite) continue;
    ++writes;
    if (e.path == dir / "MSG.BBS") return writes;
  }
  return 0;
}

// Another program writes MSG.BBS after a group was planned and journaled,
// before its rewrites: a text that changed is never written over with the
// squeeze of what it held before, and nothing is written past the end of a
// file that was cut short.
TEST(FaultInjection, ATextChangedOrCutShortBeforeItsRewriteIsNeverWrittenOver) {
  const long first_rewrite = first_rewrite_of(kBase);
  ASSERT_GT(first_rewrite, 0);
  const Extent last = extents().back();  // message 5, the group's last
  const struct {
    const char* name;
    bool cut;
    std::string words;
  } cases[] = {
      {"edited in place", false, "changed while the run went on"},
      {"cut short", true, "is no longer whole: the file was cut short while the run went on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_base(dir.path, kBase);
    FaultInjection injection;
    injection.foreign = {first_rewrite, dir / "MSG.BBS", c.cut ? last.at + 10 : last.at, "Path: X", c.cut};
    g_fault_injection = &injection;
    auto run = testing::run_whole("pelko.cfg", dir.path);
    g_fault_injection = nullptr;
    EXPECT_EQ(run.exit_code, kDeviceIoError) << run.streams.err;
    EXPECT_NE(run.streams.err.find(c.words), std::string::npos) << run.streams.err;
    const std::string text = read_file(dir / "MSG.BBS");
    if (c.cut) {
      EXPECT_EQ(text.size(), last.at + 10) << "nothing is written past the end of the file";
    } else {
      EXPECT_EQ(text.substr(last.at, last.size), "Path: X" + kBase.back().text.substr(7)) << "the edit stays";
    }
    // The messages before it in the group are squeezed and logged.
    const std::string log = read_file(dir / "PELKO.LOG");
    EXPECT_EQ(testing::logged_numbers(log), (std::multiset<int>{1, 3})) << log;
    for (const Extent& e : extents()) {
      if (e.number == 1 || e.number == 3) {
        EXPECT_EQ(text.compare(e.at, 7, "\x01PELKO\r"), 0) << e.number;
      }
    }
  }
}

// Another program cuts MSG.BBS short in the very moment of a rewrite, in
// front of the text written (after it was read again): the write grows the
// file back, NULs where it was cut. A text of the group read again after
// that stops the run as cut short; the group's last write is seen once the
// group is written, by the file's size. Either way the run stops (57) and
// says so; the texts it rewrote are whole and logged.
TEST(FaultInjection, AFileCutShortUnderARewriteIsTold) {
  std::vector<FixtureMessage> base = kBase;
  base.push_back({.number = 6, .board = 3, .text = "Path: local\r\rNot chosen\r" + kNul});
  const long first_rewrite = first_rewrite_of(base);
  ASSERT_GT(first_rewrite, 0);
  const std::vector<std::uint32_t> offsets = testing::text_offsets(base);
  const struct {
    const char* name;
    long write;          // the rewrite, 0 for the first
    std::size_t cut_to;  // the file's new size
    std::string words;
    std::size_t size_after;
    std::multiset<int> logged;
  } cases[] = {
      {"under the first rewrite",
       0,
       offsets[0] + 10,
       "is no longer whole: the file was cut short while the run went on",
       offsets[0] + base[0].text.size(),
       {1}},
      {"under the group's last rewrite",
       2,
       offsets[4] - 3,
       "another program cut the file short from " + std::to_string(offsets.back() + base.back().text.size()) +
           " bytes while the run rewrote its texts",
       offsets[4] + base[4].text.size(),
       {1, 3, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_base(dir.path, base);
    FaultInjection injection;
    injection.foreign = {first_rewrite + c.write, dir / "MSG.BBS", c.cut_to, "", true};
    g_fault_injection = &injection;
    auto run = testing::run_whole("pelko.cfg", dir.path);
    g_fault_injection = nullptr;
    EXPECT_EQ(run.exit_code, kDeviceIoError) << run.streams.err;
    EXPECT_NE(run.streams.err.find(c.words), std::string::npos) << run.streams.err;
    EXPECT_EQ(read_file(dir / "MSG.BBS").size(), c.size_after);
    EXPECT_EQ(testing::logged_numbers(read_file(dir / "PELKO.LOG")), c.logged);
  }
}

}  // namespace
// Texts that lie one right behind the other are read again and rewritten
// together; a text among them that another program changed or cut short
// stops the run there, with those before it rewritten and logged, as when
// each is rewritten by itself.
TEST(FaultInjection, AChangedTextAmongItsNeighboursStopsTheRunThere) {
  const std::vector<FixtureMessage> neighbours = {
      {.number = 1, .text = "Path: a\rSubject: one\r\rBody one\r" + kNul},
      {.number = 2, .text = "Path: b\rSubject: two\r\rBody two\r" + kNul},
      {.number = 3, .text = "Path: c\rSubject: three\r\rBody three\r" + kNul},
  };
  const std::vector<std::uint32_t> offsets = testing::text_offsets(neighbours);
  const long first_rewrite = first_rewrite_of(neighbours);
  ASSERT_GT(first_rewrite, 0);
  const struct {
    int changed;  // the message another program writes to
    bool cut;
    std::multiset<int> logged;
  } cases[] = {
      {1, false, {}}, {2, false, {1}}, {3, false, {1, 2}}, {2, true, {1}}, {3, true, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.changed) + (c.cut ? " cut short" : " changed"));
    testing::ScratchDir dir;
    testing::write_base(dir.path, neighbours);
    const std::size_t at = offsets[static_cast<std::size_t>(c.changed - 1)];
    FaultInjection injection;
    // Just before the write ahead of the first rewrite: the journal is
    // written, and the texts not yet read again.
    injection.foreign = {first_rewrite - 1, dir / "MSG.BBS", c.cut ? at + 10 : at, "Path: X", c.cut};
    g_fault_injection = &injection;
    auto run = testing::run_whole("pelko.cfg", dir.path);
    g_fault_injection = nullptr;
    EXPECT_EQ(run.exit_code, kDeviceIoError) << run.streams.err;
    EXPECT_NE(run.streams.err.find("the text at offset " + std::to_string(at)), std::string::npos) << run.streams.err;
    const std::string log = read_file(dir / "PELKO.LOG");
    EXPECT_EQ(testing::logged_numbers(log), c.logged) << log;
    const std::string text = read_file(dir / "MSG.BBS");
    for (int number = 1; number <= 3; ++number) {
      const std::size_t from = offsets[static_cast<std::size_t>(number - 1)];
      const std::string& before = neighbours[static_cast<std::size_t>(number - 1)].text;
      if (c.logged.count(number) > 0) {
        EXPECT_EQ(text.compare(from, 7, "\x01PELKO\r"), 0) << number;
      } else if (number == c.changed && !c.cut) {
        EXPECT_EQ(text.substr(from, before.size()), "Path: X" + before.substr(7)) << "the edit stays";
      } else if (from < text.size()) {
        EXPECT_EQ(text.substr(from, before.size()), before.substr(0, text.size() - from)) << number;
      }
    }
    if (c.cut) {
      EXPECT_EQ(text.size(), at + 10) << "nothing is written past the end of the file";
    }
  }
}

}  // namespace pelko
