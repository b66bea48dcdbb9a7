// The file layer's rules on a POSIX host: file modes and errno.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cerrno>

#include "platform/aligned_bytes.h"
#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/io_error.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using testing::ScratchDir;

// What differs from what a read-only file must give, or "" when nothing does.
std::string read_only_file_faults(const std::string& dir) {
  std::string faults;
  FileSystemView view = make_file_system_view(dir, dir);
  File file;
  if (const Status opened = open_for_update(view, "MSG.BBS", &file); !opened.ok())
    return "the open failed: " + opened.words;
  if (!file.can_read) faults += "it cannot be read; ";
  if (file.can_write) faults += "it can be written; ";
  if (write_at(file, 0, "x", 1).error != kPathFileAccessError) faults += "the write is not refused with 5; ";
  File log;
  if (open_for_appending(view, "MSG.BBS", &log).error != kPathFileAccessError)
    faults += "the append is not refused with 5; ";
  return faults;
}

// Root ignores file modes: as root the checks are made in a child process
// that has become the user nobody.
std::string read_only_file_faults_as_a_user(const std::string& dir) {
  if (geteuid() != 0) return read_only_file_faults(dir);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_ends[0]);
    std::string faults = "cannot become the user nobody";
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) faults = read_only_file_faults(dir);
    const ssize_t written = write(pipe_ends[1], faults.data(), faults.size());
    _exit(written == static_cast<ssize_t>(faults.size()) ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string faults;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) faults.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? faults : faults + "the child did not end well";
}

// A write past the cache that the host refuses is made again through the
// cache: here the second handle is one that can only read.
TEST(File, AWritePastTheCacheThatFailsIsMadeThroughTheCache) {
  ScratchDir dir;
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_update(view, "PELKO.JNL", &file).error, 0);
  file.past_cache = ::open((dir / "PELKO.JNL").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file.past_cache, 0);
  AlignedBytes bytes(2 * kPageSize + 7, 'j');
  ASSERT_EQ(write_past_cache(file, 0, bytes.data(), bytes.size()).error, 0);
  EXPECT_EQ(file.unflushed, bytes.size());
  std::string back(bytes.size() + 1, '\0');
  std::size_t got = 0;
  ASSERT_EQ(read_at(file, 0, back.data(), back.size(), &got).error, 0);
  EXPECT_EQ(back.substr(0, got), std::string(bytes));
  EXPECT_EQ(close_file(file).error, 0);
  EXPECT_EQ(file.past_cache, kNoHandle);
}

TEST(File, AReadOnlyFileFallsBackToReadingAndRefusesTheWrite) {
  ScratchDir dir;
  testing::write_file(dir / "MSG.BBS", "text");
  chmod((dir / "MSG.BBS").c_str(), 0444);
  EXPECT_EQ(read_only_file_faults_as_a_user(dir.path), "");
}

TEST(File, WritingToAFileOpenedForReadingOnly) {
  ScratchDir dir;
  testing::write_file(dir / "A.TXT", "text");
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_reading(view, "A.TXT", &file).error, 0);
  EXPECT_EQ(write_at(file, 0, "x", 1).error, kPathFileAccessError);
  file.write_refusal = EROFS;  // as when the disk is write-protected
  EXPECT_EQ(write_at(file, 0, "x", 1).error, kPermissionDenied);
}

// A read-only mount refuses the log with the same error whether it is there
// (its open for writing) or not (its creation).
TEST(File, AReadOnlyMountIsTheSameRefusalWhetherTheFileIsThereOrNot) {
  for (bool there : {true, false}) {
    SCOPED_TRACE(there ? "there" : "to be created");
    ScratchDir dir;
    if (there) testing::write_file(dir / "PELKO.LOG", "log");
    FaultInjection read_only;
    read_only.kind = IoKind::kOpen;
    read_only.nth = 1;
    read_only.error = EROFS;
    read_only.lasting = true;
    g_fault_injection = &read_only;
    File log;
    const Status opened = open_for_appending(make_file_system_view(dir.path, dir.path), "PELKO.LOG", &log);
    g_fault_injection = nullptr;
    EXPECT_EQ(opened.error, kPermissionDenied) << opened.words;
  }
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
