// pelko-check --write-keywords on Windows: the new PELKO.DAT keeps the old
// one's attributes, read-only among them, and so does the backup.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/wide_text_win32.h"
#include "run/exit_codes.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

// For a missing file GetFileAttributesW gives INVALID_FILE_ATTRIBUTES, which has every bit set;
// the read-only round then fails, as the hidden bit shows up too.
DWORD attributes_of(const std::string& path) { return GetFileAttributesW(wide_path(path).c_str()); }

TEST(CheckWin32, TheNewKeywordListAndTheBackupKeepTheOldOnesAttributes) {
  // Only these two bits are compared, because the file system may set others, such as the archive
  // bit, by itself.
  constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, kKept}) {
    SCOPED_TRACE(attributes);
    testing::ScratchDir dir;
    testing::write_base(dir.path,
                        {{.number = 1, .text = "Path: a\rReceived: r\rX-Mailer: m\r\rBody\r" + testing::kNul}});
    const std::string old = read_file(dir / "PELKO.DAT");
    // Set only after the base is written and the old bytes are read, so that the run is the first
    // to meet the protected file.
    ASSERT_TRUE(SetFileAttributesW(wide_path(dir / "PELKO.DAT").c_str(), attributes));
    const auto check = testing::check_whole("--write-keywords PELKO.CFG", dir.path);
    EXPECT_EQ(check.exit_code, kExitNormal) << check.streams.err;
    // Without a changed list the attribute checks below would also pass on a file the run never
    // replaced.
    EXPECT_NE(read_file(dir / "PELKO.DAT"), old);
    EXPECT_EQ(read_file(dir / "PELKO.BAK"), old);
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.NEW"));
    EXPECT_EQ(attributes_of(dir / "PELKO.DAT") & kKept, attributes);
    EXPECT_EQ(attributes_of(dir / "PELKO.BAK") & kKept, attributes);
    // The scratch directory goes with its files.
    for (const char* name : {"PELKO.DAT", "PELKO.BAK"})
      SetFileAttributesW(wide_path(dir / name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace
}  // namespace pelko
