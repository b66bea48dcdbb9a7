#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file_open_policy.h"
#include "platform/io_error.h"
#include "platform/io_record.h"

namespace pelko {
namespace {

// The refusal `error` of an operation on `file`, in the system's words for `err`.
Status refuse(const File& file, int error, int err) { return refuse(file, error, std::string(std::strerror(err))); }

}  // namespace

File::~File() {
  if (past_cache != kNoHandle) ::close(past_cache);
  if (handle != kNoHandle) ::close(handle);
}

void start_writeback(File& file, std::uint64_t from, std::uint64_t to) {
  (void)::sync_file_range(file.handle, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
}

Status sync_directory_of(File& file) {
  const std::size_t slash = file.host_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.host_path.substr(0, slash);
  if (int injected = injected_fault(IoKind::kSync); injected != 0)
    return refuse(file, map_host_error(injected, IoOp::kWrite), injected);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return refuse(file, map_host_error(errno, IoOp::kWrite), errno);
  const int result = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (result != 0 && err != EINVAL && err != EROFS) return refuse(file, map_host_error(err, IoOp::kWrite), err);
  record_io(IoEvent::Kind::kSyncDirectory, dir);
  return {};
}

Status file_identity(File& file, FileIdentity* identity) {
  struct stat st {};
  if (::fstat(file.handle, &st) != 0) return refuse(file, map_host_error(errno, IoOp::kRead), errno);
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  identity->names = static_cast<std::uint64_t>(st.st_nlink);
  identity->plain = S_ISREG(st.st_mode);
  return {};
}

std::string full_host_path(const File& file) {
  char resolved[PATH_MAX];
  if (::realpath(file.host_path.c_str(), resolved) == nullptr) return file.host_path;
  return resolved;
}

namespace {

// One look at the kernel's list of locks for a flock lock's holder, as
// flock_holder() asks.
int flock_holder_once(const struct stat& s, int skip_pid, bool writers_only) {
  std::FILE* locks = std::fopen("/proc/locks", "r");
  if (locks == nullptr) return 0;
  char line[256];
  int holder = 0;
  while (holder == 0 && std::fgets(line, sizeof line, locks)) {
    char kind[16] = {}, type[16] = {};
    int pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:1234567 0 EOF"
    if (std::sscanf(line, "%*d: %15s %*s %15s %d %x:%x:%llu", kind, type, &pid, &major, &minor, &inode) == 6 &&
        std::string_view(kind) == "FLOCK" && inode == s.st_ino && makedev(major, minor) == s.st_dev && pid > 0 &&
        pid != skip_pid && (!writers_only || std::string_view(type) == "WRITE"))
      holder = pid;
  }
  std::fclose(locks);
  return holder;
}

// A process that holds a flock lock on the file, from the kernel's list of
// locks: another than `skip_pid` (0: any), and with `writers_only` one that
// holds it exclusively. 0 when there is none, or the list does not say. (The
// list is read in pieces while other processes lock and unlock, and may
// pass over a line: a few looks.)
int flock_holder(int fd, int skip_pid = 0, bool writers_only = false) {
  struct stat s;
  if (::fstat(fd, &s) != 0) return 0;
  int holder = 0;
  for (int look = 0; look < 3 && holder == 0; ++look) holder = flock_holder_once(s, skip_pid, writers_only);
  return holder;
}

Status refuse_hold(File& file, Holder holder, int pid) {
  file.holder = holder;
  file.holder_pid = pid;
  return refuse(file, kPermissionDenied, "another process holds it");
}

bool no_locks_here(int err) { return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS; }

}  // namespace

Status hold_file(File& file, HoldMode mode) {
  // Two locks, so that a holder of either kind is met: an open file
  // description lock (it belongs to this open of the file, goes with its
  // close or the process's end, and conflicts with the record locks of
  // other programs, such as an emulator holding the base for a board), and a
  // flock lock, which programs that lock whole files take. A run of PELKO
  // holds both; another program mostly one of them.
  file.holder = Holder::kNone;
  file.holder_pid = 0;
  file.unheld = false;
  struct flock lock {};
  const bool exclusive = mode == HoldMode::kExclusive && file.can_write;
  lock.l_type = static_cast<short>(exclusive || !file.can_read ? F_WRLCK : F_RDLCK);
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  int result;
  do {
    if (const int injected = injected_lock_fault(); injected != 0) {
      errno = injected;
      result = -1;
    } else {
      result = ::fcntl(file.handle, F_OFD_SETLK, &lock);
    }
  } while (result != 0 && errno == EINTR);
  const int flock_mode = (lock.l_type == F_WRLCK ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (result != 0 && (errno == EAGAIN || errno == EACCES)) {
    // A record lock names its process; an open file description lock does
    // not, and beside a flock lock it is a run of PELKO.
    struct flock probe = lock;
    if (::fcntl(file.handle, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0)
      return refuse_hold(file, Holder::kOtherProgram, probe.l_pid);
    if (::flock(file.handle, flock_mode) != 0 && errno == EWOULDBLOCK) return refuse_hold(file, Holder::kPelko, 0);
    (void)::flock(file.handle, LOCK_UN);
    return refuse_hold(file, Holder::kOtherProgram, 0);
  }
  if (result != 0 && !no_locks_here(errno)) return refuse(file, map_host_error(errno, IoOp::kRead), errno);
  const bool record_locks = result == 0;
  do {
    if (const int injected = injected_lock_fault(); injected != 0) {
      errno = injected;
      result = -1;
    } else {
      result = ::flock(file.handle, flock_mode);
    }
  } while (result != 0 && errno == EINTR);
  if (result == 0) return {};
  if (errno == EWOULDBLOCK) return refuse_hold(file, Holder::kOtherProgram, flock_holder(file.handle));
  if (!no_locks_here(errno)) return refuse(file, map_host_error(errno, IoOp::kRead), errno);
  file.unheld = !record_locks;  // neither kind of lock is to be had here
  return {};
}

Status probe_hold(File& file, HoldMode mode) {
  file.holder = Holder::kNone;
  file.holder_pid = 0;
  struct flock probe {};
  probe.l_type = static_cast<short>(mode == HoldMode::kExclusive ? F_WRLCK : F_RDLCK);
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  // An open file description lock names no process (another run of PELKO's,
  // or a program's); a record lock names its holder.
  if (::fcntl(file.handle, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
    return refuse_hold(file, probe.l_pid > 0 ? Holder::kOtherProgram : Holder::kUnknown,
                       probe.l_pid > 0 ? probe.l_pid : 0);
  if (const int pid = flock_holder(file.handle, this_process_id(), /*writers_only=*/mode == HoldMode::kShared);
      pid != 0)
    return refuse_hold(file, Holder::kOtherProgram, pid);
  return {};
}

int this_process_id() { return static_cast<int>(::getpid()); }

std::string this_host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

bool process_is_running(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::string process_start(int pid) {
  if (pid <= 0) return {};
  // The 22nd field of /proc/PID/stat, counted behind the command's ")".
  std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return {};
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  const char* after = read ? std::strrchr(line, ')') : nullptr;
  if (after == nullptr) return {};
  unsigned long long start = 0;
  if (std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &start) != 1)
    return {};
  std::string boot;
  if (std::FILE* id = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, id) != nullptr) boot = std::string(text, std::strcspn(text, "\n"));
    std::fclose(id);
  }
  return (boot.empty() ? std::string() : boot + "/") + std::to_string(start);
}

}  // namespace pelko
