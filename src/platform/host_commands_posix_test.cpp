// The host's own commands that plain lines suggest, on a POSIX host.
#include "platform/host_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/scratch.h"

namespace pelko {
namespace {

TEST(HostCommands, TheLineEndCommandGivesAFileCrLfLineEndsWhateverItsName) {
  EXPECT_EQ(line_end_conversion_command("/srv/tbbs/PELKO.CFG"), "sed -i 's/\\r*$/\\r/' '/srv/tbbs/PELKO.CFG'");
  // Run as the sysop would run it, on a name that needs quoting.
  testing::ScratchDir dir;
  const std::string path = dir / "it's PELKO.CFG";
  testing::write_file(path, "; a comment\nMSGHDR_PATH .\r\nINTERNET_BOARD_NUM 12\n");
  ASSERT_EQ(std::system(line_end_conversion_command(path).c_str()), 0);
  EXPECT_EQ(testing::read_file(path), "; a comment\r\nMSGHDR_PATH .\r\nINTERNET_BOARD_NUM 12\r\n");
}

}  // namespace
}  // namespace pelko
