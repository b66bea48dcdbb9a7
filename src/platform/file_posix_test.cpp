// The file layer's rules on a POSIX host: file modes and errno.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using testing::ScratchDir;

TEST(File, AReadOnlyFileFallsBackToReadingAndRefusesTheWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file modes";
  ScratchDir dir;
  testing::write_file(dir / "MSG.BBS", "text");
  chmod((dir / "MSG.BBS").c_str(), 0444);
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_update(view, "MSG.BBS", &file), 0);
  EXPECT_TRUE(file.can_read);
  EXPECT_FALSE(file.can_write);
  EXPECT_EQ(write_at(file, 0, "x", 1), kPathFileAccessError);
  File log;
  EXPECT_EQ(open_for_appending(view, "MSG.BBS", &log), kPathFileAccessError);
}

TEST(File, WritingToAFileOpenedForReadingOnly) {
  ScratchDir dir;
  testing::write_file(dir / "A.TXT", "text");
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_reading(view, "A.TXT", &file), 0);
  EXPECT_EQ(write_at(file, 0, "x", 1), kPathFileAccessError);
  file.write_refusal = EROFS;  // as when the disk is write-protected
  EXPECT_EQ(write_at(file, 0, "x", 1), kPermissionDenied);
}

TEST(IoError, MapsErrnoByWhatWasBeingDone) {
  EXPECT_EQ(map_host_error(ENOENT, IoOp::kOpenForReading), kFileNotFound);
  EXPECT_EQ(map_host_error(ENOTDIR, IoOp::kOpenForReading), kPathNotFound);
  EXPECT_EQ(map_host_error(EISDIR, IoOp::kOpenForWriting), kPathFileAccessError);
  EXPECT_EQ(map_host_error(EACCES, IoOp::kOpenForReading), kPathFileAccessError);
  EXPECT_EQ(map_host_error(EPERM, IoOp::kWrite), kPathFileAccessError);
  EXPECT_EQ(map_host_error(EROFS, IoOp::kWrite), kPermissionDenied);
  EXPECT_EQ(map_host_error(EAGAIN, IoOp::kRead), kPermissionDenied);
  EXPECT_EQ(map_host_error(ENOSPC, IoOp::kWrite), kDiskFull);
  EXPECT_EQ(map_host_error(ENOSPC, IoOp::kCreate), kTooManyFiles);
  EXPECT_EQ(map_host_error(EIO, IoOp::kRead), kDeviceIoError);
  EXPECT_EQ(map_host_error(ENAMETOOLONG, IoOp::kOpenForReading), kBadFileName);
  EXPECT_EQ(map_host_error(EMFILE, IoOp::kOpenForReading), kTooManyFiles);
  EXPECT_EQ(map_host_error(ENXIO, IoOp::kOpenForWriting), kDeviceUnavailable);
}

}  // namespace
}  // namespace pelko
