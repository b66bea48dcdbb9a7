// On a file system without locks, runs are kept apart by PELKO.LCK.
#include "run/lock_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/io_record.h"
#include "run/driver.h"
#include "testing/base_fixture.h"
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
  const std::string running = "PELKO " + me + " " + std::to_string(this_process_id()) + "\r\n";
  const struct {
    const char* name;
    std::string lock_file;  // "" for none
    int exit_code;
    std::string told;  // "" for no line
  } cases[] = {
      {"no lock file", "", 0, ""},
      {"one left by a run that is gone", "PELKO " + me + " " + std::to_string(kGonePid) + "\r\n", 0,
       "was left by a run that is gone (process " + std::to_string(kGonePid) + "): taken over"},
      {"one of a running process", running, kPermissionDenied,
       "says that another run of PELKO (process " + std::to_string(this_process_id()) + ") holds the base"},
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
    }
    if (c.exit_code != 0) {
      EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), text);
      EXPECT_FALSE(testing::file_exists(dir / "PELKO.LOG")) << "nothing written or created";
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

}  // namespace
}  // namespace pelko
