/*
 * Carries out the file layer's host calls with POSIX functions, turning a failure into the errno
 * it left and success into 0. Opens, reads and writes that a signal interrupts are made again, so
 * EINTR does not come back from them. Reads and writes name their position, which leaves the
 * handle's own offset unused. A handle is stored for the caller only once its open has passed all
 * checks, and every open sets O_CLOEXEC so that a program started later does not inherit it.
 */
#include "platform/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/page_memory.h"

namespace pelko {

// *done is 0 both at the end of the file and on a failure, so the returned code has to be looked
// at first. A short read counts as success.
HostCode host_read(NativeHandle handle, std::uint64_t position, void* data, std::size_t size, std::size_t* done) {
  ssize_t n;
  do {
    n = ::pread(handle, data, size, static_cast<off_t>(position));
  } while (n < 0 && errno == EINTR);
  *done = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n < 0 ? static_cast<HostCode>(errno) : 0;
}

// A short write also returns 0, with the smaller count in *done; the rest is left to the caller.
HostCode host_write(NativeHandle handle, std::uint64_t position, const void* data, std::size_t size,
                    std::size_t* done) {
  ssize_t n;
  do {
    n = ::pwrite(handle, data, size, static_cast<off_t>(position));
  } while (n < 0 && errno == EINTR);
  *done = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n < 0 ? static_cast<HostCode>(errno) : 0;
}

// The data and what reading it back needs (its size): a time stamp alone
// would make every flush of an overwritten file wait for the file system's
// own records.
HostCode host_flush(NativeHandle handle) {
  // fdatasync gives EINVAL or EROFS for a descriptor that cannot be synchronised, which counts as
  // nothing to flush. Other errors, such as EIO, are returned.
  if (::fdatasync(handle) != 0 && errno != EINVAL && errno != EROFS) return static_cast<HostCode>(errno);
  return 0;
}

HostCode host_open_past_cache(NativeHandle handle, NativeHandle* past_cache) {
#if defined(O_DIRECT) && defined(STATX_DIOALIGN)
  // The file system tells what its direct writes need; one that tells
  // nothing (or more than a page) is written through the cache.
  struct statx st {};
  // The empty path with AT_EMPTY_PATH asks about the handle itself, not about a name.
  if (::statx(handle, "", AT_EMPTY_PATH, STATX_DIOALIGN, &st) != 0) return static_cast<HostCode>(errno);
  // An alignment of 0 means no direct writes, and testing it first also avoids a division by zero.
  // With a page of 4096, for example, 512 fits and 8192 does not.
  const auto fits_page = [](std::uint32_t align) { return align != 0 && kPageSize % align == 0; };
  if ((st.stx_mask & STATX_DIOALIGN) == 0 || !fits_page(st.stx_dio_mem_align) || !fits_page(st.stx_dio_offset_align))
    return EINVAL;
  // The open file itself, opened again: never another file of its name.
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  int fd;
  do {
    // Opening again, unlike dup, gives the new handle flags of its own, so O_DIRECT does not
    // spread to the first handle.
    fd = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return static_cast<HostCode>(errno);
  struct stat a {};
  struct stat b {};
  // Equal device and inode numbers show that both handles are on the same file.
  if (::fstat(handle, &a) != 0 || ::fstat(fd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
    ::close(fd);
    return EINVAL;
  }
  *past_cache = fd;
  return 0;
#else
  (void)handle;
  (void)past_cache;
  return EINVAL;
#endif
}

HostCode host_close(NativeHandle handle) {
  // Linux has already released the descriptor when close reports EINTR; closing again could hit
  // another file that had since been given the same number.
  if (::close(handle) != 0 && errno != EINTR) return static_cast<HostCode>(errno);
  return 0;
}

HostCode host_size(NativeHandle handle, std::uint64_t* size) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return static_cast<HostCode>(errno);
  *size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

HostCode host_truncate(NativeHandle handle, std::uint64_t size) {
  // A size beyond the end lengthens the file with bytes that read as zero.
  if (::ftruncate(handle, static_cast<off_t>(size)) != 0) return static_cast<HostCode>(errno);
  return 0;
}

HostCode host_open(const std::string& path, HostAccess access, NativeHandle* handle) {
  const int flags = access == HostAccess::kRead ? O_RDONLY : access == HostAccess::kWrite ? O_WRONLY : O_RDWR;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return static_cast<HostCode>(errno);
  *handle = fd;
  return 0;
}

HostCode host_create_empty(const std::string& path) {
  int fd;
  do {
    // O_EXCL makes the test for the name and the creation one step, so a file made meanwhile by
    // another program gives EEXIST and stays untouched.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return static_cast<HostCode>(errno);
  ::close(fd);
  return 0;
}

HostCode host_open_own(const std::string& path, OwnFileMode mode, NativeHandle* handle, OwnFileProblem* problem) {
  // O_NONBLOCK keeps the open from waiting on a named pipe with no one at its other end; the
  // plain-file test below then turns the pipe away.
  int flags = (mode == OwnFileMode::kExistingForReading ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (mode == OwnFileMode::kCreate) flags |= O_CREAT | O_EXCL;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved at once, since the lstat below may overwrite errno.
    const int err = errno;
    // Something of that name that cannot be opened as a file (a socket, a
    // device): not a file of this program's, whatever the open said.
    struct stat there {};
    if (err == ELOOP)
      *problem = OwnFileProblem::kSymbolicLink;
    else if (err != EEXIST && ::lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
      *problem = S_ISLNK(there.st_mode) ? OwnFileProblem::kSymbolicLink : OwnFileProblem::kNotAPlainFile;
    return static_cast<HostCode>(err);
  }
  struct stat st {};
  // st starts zeroed, so a failed fstat is reported as not a plain file. A plain file with a link
  // count of 2 gets kMoreThanOneName.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    *problem = S_ISREG(st.st_mode) ? OwnFileProblem::kMoreThanOneName : OwnFileProblem::kNotAPlainFile;
    ::close(fd);
    return 0;
  }
  *handle = fd;
  return 0;
}

HostCode host_remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : static_cast<HostCode>(errno); }

HostCode host_rename(const std::string& from, const std::string& to) {
  // The replacement is one step: a program opening `to` finds the old file or the new one, not a
  // gap.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : static_cast<HostCode>(errno);
}

bool host_code_is_exists(HostCode code) { return code == EEXIST; }

bool host_code_is_not_found(HostCode code) { return code == ENOENT; }

bool host_code_is_access_refusal(HostCode code) { return code == EACCES || code == EPERM || code == EROFS; }

// EROFS is in this set and in the access refusals, so it allows the fallback and still ends as 70;
// EACCES is only in the other and ends as 75.
bool host_code_is_held(HostCode code) { return code == EROFS || code == EAGAIN || code == EBUSY || code == ETXTBSY; }

std::string host_words(HostCode code) { return std::strerror(static_cast<int>(code)); }

HostCode host_code_of_injected(int err) { return static_cast<HostCode>(err); }

}  // namespace pelko
