// The lock file against processes that are at work: a run of another
// process holds the base, whether this run's locks work or not, and a later
// process given the id of a gone one is not taken for it.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::ScratchDir;

TEST(LockFile, ALockFileOfAProcessAtWorkIsHonouredWithLocksOrWithout) {
  const std::string me = this_host_name();
  const int parent = static_cast<int>(getppid());  // at work as long as the test is
  const std::string at_work = "PELKO " + me + " " + std::to_string(parent) + " " + process_start(parent) + "\r\n";
  const struct {
    const char* name;
    std::string lock_file;
    int exit_code;
  } cases[] = {
      {"a process at work", at_work, kPermissionDenied},
      {"a process at work, by an older version's line", "PELKO " + me + " " + std::to_string(parent) + "\r\n",
       kPermissionDenied},
      {"a gone process's id given to a later one", "PELKO " + me + " 1 not-its-start\r\n", 0},
  };
  for (const auto& c : cases) {
    for (const bool locks : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (locks ? ", locks working" : ", no locks"));
      ScratchDir dir;
      testing::write_base(dir.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
      testing::write_file(dir / "PELKO.LCK", c.lock_file);
      FaultInjection no_locks;
      no_locks.no_locks = true;
      if (!locks) g_fault_injection = &no_locks;
      const testing::WholeRun check = testing::check_whole("pelko.cfg", dir.path);
      const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
      g_fault_injection = nullptr;
      EXPECT_EQ(check.exit_code, c.exit_code) << check.streams.err;
      EXPECT_EQ(run.exit_code, c.exit_code) << run.streams.err;
      if (c.exit_code != 0) {
        EXPECT_NE(run.streams.err.find("says that another run of PELKO (process " + std::to_string(parent) +
                                       ") holds the base"),
                  std::string::npos)
            << run.streams.err;
        EXPECT_EQ(testing::read_file(dir / "PELKO.LCK"), c.lock_file) << "left as it was";
      } else {
        // Taken over, with locks or without, and removed at the run's end.
        EXPECT_FALSE(testing::file_exists(dir / "PELKO.LCK"));
      }
    }
  }
}

// A directory (or a link) named PELKO.LCK beside MSG.BBS or the log is no
// lock file of this program's: the run stops (70) and says so, and it stays
// where and as it is, never moved aside as a stale lock file would be.
TEST(LockFile, ADirectoryNamedAsTheLockFileIsLeftAsItIs) {
  for (const bool beside_the_log : {false, true}) {
    SCOPED_TRACE(beside_the_log ? "beside the log" : "beside the base");
    testing::ScratchDir root;
    const std::string base = root / "base";
    testing::make_dir(base);
    testing::make_dir(root / "logs");
    testing::write_base(base, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
    testing::write_file(base + "/pelko.cfg",
                        "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH ..\\LOGS\r\n"
                        "INTERNET_BOARD_NUM 7\r\n");
    const std::string dir = (beside_the_log ? root / "logs" : base) + "/PELKO.LCK";
    testing::make_dir(dir);
    testing::write_file(dir + "/sysop.txt", "mine");
    const std::string text = testing::read_file(base + "/MSG.BBS");
    const testing::WholeRun run = testing::run_whole("pelko.cfg", root.path, base);
    EXPECT_EQ(run.exit_code, kPermissionDenied) << run.streams.err;
    EXPECT_NE(run.streams.err.find("PELKO.LCK (" + dir + ") is not a plain file of this program's"), std::string::npos)
        << run.streams.err;
    EXPECT_EQ(testing::read_file(dir + "/sysop.txt"), "mine");
    EXPECT_EQ(testing::files_in(beside_the_log ? root / "logs" : base).count("PELKO.LCK"), 1u);
    EXPECT_EQ(testing::read_file(base + "/MSG.BBS"), text);
  }
}

}  // namespace
}  // namespace pelko
