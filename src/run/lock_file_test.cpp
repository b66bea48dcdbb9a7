// On a file system without locks, runs are kept apart by PELKO.LCK.
#include "run/lock_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/io_record.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::ScratchDir;

// A pid that no process has (the largest a system hands out is far below).
constexpr int kGonePid = 2147480000;

TEST(LockFile, WithoutLocksRunsAreKeptApartByALockFile) {
  const std::string me = this_host_name();
  const struct {
    const char* name;
    std::string lock_file;  // "" for none
    int exit_code;
    std::string told;  // "" for no line
  } cases[] = {
      {"no lock file", "", 0, ""},
      {"one left by a run that is gone", "PELKO " + me + " " + std::to_string(kGonePid) + "\r\n", 0,
       "was left by a run that is gone (process " + std::to_string(kGonePid) + "): taken over"},
      {"one an earlier run in this process left", "PELKO " + me + " " + std::to_string(this_process_id()) + "\r\n", 0,
       ""},
      {"one of another host", "PELKO other-host 42\r\n", kPermissionDenied,
       "says that a run of PELKO on the host other-host (process 42) holds the base: when no run is going on there, "
       "remove it and run again"},
      {"one that names no run", "hello\r\n", kPermissionDenied, "names no run of PELKO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
    if (!c.lock_file.empty()) testing::write_file(dir / "PELKO.LCK", c.lock_file);
    const std::string text = testing::read_file(dir / "MSG.BBS");

    FaultInjection no_locks;
    no_locks.no_locks = true;
    std::vector<IoEvent> events;
    g_fault_injection = &no_locks;
    g_io_record = &events;
    RunInput check_input;
    check_input.command_line = "pelko.cfg";
    check_input.root_dir = check_input.work_dir = dir.path;
    check_input.check_only = true;
    StandardStreams check = captured_streams();
    const int check_exit = run_program(check_input, check);
    const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
    g_fault_injection = nullptr;
    g_io_record = nullptr;

    EXPECT_EQ(run.exit_code, c.exit_code) << run.streams.err;
    EXPECT_EQ(check_exit == kPermissionDenied, c.exit_code == kPermissionDenied) << check.err;
    if (!c.told.empty()) {
      EXPECT_NE(run.streams.err.find(c.told), std::string::npos) << run.streams.err;
    } else {
      EXPECT_EQ(run.streams.err, "");
    }
    if (c.exit_code != 0) {
      EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), text);
      // Nothing written; the log it created stays, empty: the run that holds
      // the lock file may have opened it since.
      EXPECT_EQ(testing::read_file(dir / "PELKO.LOG"), "") << "nothing written";
      EXPECT_EQ(testing::read_file(dir / "PELKO.LCK"), c.lock_file) << "left as it was";
      continue;
    }
    // The run held the base by its own lock file, and removed it at its end.
    bool created = false;
    for (const IoEvent& e : events) created |= e.kind == IoEvent::Kind::kCreate && e.path == dir / "PELKO.LCK";
    EXPECT_TRUE(created);
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.LCK"));
    EXPECT_NE(testing::read_file(dir / "MSG.BBS"), text) << "squeezed";
  }
}

// Two runs started together, with locks failing for both (a share without
// locks) or for one only (two hosts on one share), over a lock file left by
// a run that is gone or over none: of the two, one runs through; the other
// stops (70) or runs after it, never beside it, and of two takers of a
// stale lock file only one takes it over.
TEST(LockFile, OfTwoRunsStartedTogetherOneRunsThrough) {
  const std::string stale = "PELKO " + this_host_name() + " " + std::to_string(kGonePid) + "\r\n";
  const int pairs = 100;
  for (int pair = 0; pair < pairs; ++pair) {
    const bool mixed = pair % 2 == 1, left_stale = pair % 4 < 2;
    SCOPED_TRACE(std::to_string(pair) + (mixed ? ": the locks of one run fail" : ": the locks of both fail") +
                 (left_stale ? ", over a stale lock file" : ""));
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
    if (left_stale) testing::write_file(dir / "PELKO.LCK", stale);
    testing::WholeRun runs[2];
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        t_no_locks = !mixed || i == 0;
        ++ready;
        while (ready < 2) std::this_thread::yield();
        runs[i] = testing::run_whole("pelko.cfg", dir.path);
        t_no_locks = false;
      });
    for (std::thread& t : threads) t.join();
    int taken_over = 0, through = 0;
    for (const testing::WholeRun& run : runs) {
      EXPECT_TRUE(run.exit_code == 0 || run.exit_code == kPermissionDenied) << run.streams.err;
      taken_over += run.streams.err.find("): taken over") != std::string::npos;
      through += run.exit_code == 0;
    }
    EXPECT_GE(through, 1) << runs[0].streams.err << runs[1].streams.err;
    EXPECT_EQ(taken_over, left_stale ? 1 : 0) << runs[0].streams.err << runs[1].streams.err;
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.LCK"));
    const std::string log = testing::read_file(dir / "PELKO.LOG");
    EXPECT_EQ(log.find("Msg: 00001"), log.rfind("Msg: 00001")) << "the message squeezed once: " << log;
    EXPECT_NE(log.find("Msg: 00001"), std::string::npos)
        << "squeezed and logged, the log not written over: " << log << runs[0].streams.err << runs[1].streams.err;
    if (HasFailure()) return;
  }
}

// Two bases whose configurations name one log directory, as a sysop with
// several boards has them.
struct TwoBasesOneLog {
  ScratchDir root;
  std::string base[2] = {root / "a", root / "b"};
  std::string log = root / "logs" + testing::kHostSeparator + "PELKO.LOG";

  // Base a's messages are numbered from 100, b's from 200.
  static std::vector<testing::FixtureMessage> messages(int which) {
    std::vector<testing::FixtureMessage> m;
    for (int i = 0; i < 40; ++i)
      m.push_back(
          {.number = 100 * (which + 1) + i, .text = "Path: a\rX-Mailer: m\r\rBody " + std::to_string(i) + kNul});
    return m;
  }

  TwoBasesOneLog() {
    testing::make_dir(root / "logs");
    for (int which = 0; which < 2; ++which) {
      testing::make_dir(base[which]);
      testing::write_base(base[which], messages(which));
      testing::write_file(base[which] + testing::kHostSeparator + "pelko.cfg",
                          "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH ..\\LOGS\r\n"
                          "INTERNET_BOARD_NUM 7\r\n");
    }
  }
};

// Runs of two bases that share a log, started together with locks failing
// for both (a share without locks) or for one (two hosts on one share):
// they never write the log at once. Each run goes through or stops (70)
// having written nothing; the log holds every entry of every run that went
// through once, in whole lines, and none of a run that stopped.
TEST(LockFile, RunsOfTwoBasesOnOneLogNeverWriteItAtOnce) {
  const int pairs = 40;
  for (int pair = 0; pair < pairs; ++pair) {
    const bool mixed = pair % 2 == 1;
    SCOPED_TRACE(std::to_string(pair) + (mixed ? ": the locks of one run fail" : ": the locks of both fail"));
    TwoBasesOneLog bases;
    testing::write_file(bases.log, "An old night\r\n");
    testing::WholeRun runs[2];
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        t_no_locks = !mixed || i == pair % 4 / 2;
        ++ready;
        while (ready < 2) std::this_thread::yield();
        runs[i] = testing::run_whole("pelko.cfg", bases.root.path, bases.base[i]);
        t_no_locks = false;
      });
    for (std::thread& t : threads) t.join();
    const std::string log = testing::read_file(bases.log);
    ASSERT_TRUE(log.starts_with("An old night\r\n")) << log;
    EXPECT_EQ(testing::line_no_run_writes(log.substr(14)), "") << log;
    std::multiset<int> expected;
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(runs[i].exit_code == 0 || runs[i].exit_code == kPermissionDenied) << runs[i].streams.err;
      if (runs[i].exit_code == 0)
        for (const testing::FixtureMessage& m : TwoBasesOneLog::messages(i)) expected.insert(m.number);
      if (runs[i].exit_code == kPermissionDenied) {
        EXPECT_NE(runs[i].streams.err.find("PELKO.LCK"), std::string::npos) << "names the lock file";
      }
    }
    EXPECT_NE(runs[0].exit_code + runs[1].exit_code, 2 * kPermissionDenied) << "one of them went through";
    EXPECT_EQ(testing::logged_numbers(log), expected) << log;
    EXPECT_FALSE(testing::file_exists(bases.root / "logs" + testing::kHostSeparator + "PELKO.LCK"));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace pelko
