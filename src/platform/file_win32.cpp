#include "platform/file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file_open_policy.h"
#include "platform/host_io.h"
#include "platform/io_error.h"
#include "platform/io_record.h"
#include "platform/wide_text_win32.h"

namespace pelko {
namespace {

// The refusal `error` of an operation on `file`, in the system's words for `code`.
Status refuse(const File& file, int error, DWORD code) { return refuse(file, error, system_message(code)); }

// The same, for the call that just failed.
Status refuse_last(const File& file, IoOp op) {
  const DWORD code = GetLastError();
  return refuse(file, map_host_error(code, op), code);
}

}  // namespace

File::~File() {
  if (past_cache != kNoHandle) CloseHandle(past_cache);
  if (handle != kNoHandle) CloseHandle(handle);
}

// The system starts no writeback on request; the flush writes all.
void start_writeback(File&, std::uint64_t, std::uint64_t) {}

// The file system keeps its directories' records in its own log, which a
// flush of the file's data does not outrun; a directory cannot be flushed
// from an ordinary program.
Status sync_directory_of(File& file) {
  if (int injected = injected_fault(IoKind::kSync); injected != 0) {
    // Told in the C library's words, as on every host.
    return refuse(file, map_host_error(host_code_of_injected(injected), IoOp::kWrite),
                  std::string(std::strerror(injected)));
  }
  const std::size_t slash = file.host_path.find_last_of("\\/");
  record_io(IoEvent::Kind::kSyncDirectory, slash == std::string::npos ? "." : file.host_path.substr(0, slash));
  return {};
}

Status file_identity(File& file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.handle, &info)) return refuse_last(file, IoOp::kRead);
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity->names = info.nNumberOfLinks;
  identity->plain = GetFileType(file.handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  return {};
}

std::string full_host_path(const File& file) {
  if (file.is_open()) {
    std::wstring path(MAX_PATH + 8, L'\0');
    DWORD got =
        GetFinalPathNameByHandleW(file.handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (got >= path.size()) {  // a long path: got is the room it needs
      path.resize(got + 1);
      got = GetFinalPathNameByHandleW(file.handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    }
    if (got > 0 && got < path.size()) {
      std::wstring_view full(path.data(), got);
      if (full.substr(0, 8) == L"\\\\?\\UNC\\") return "\\\\" + utf8_from(full.substr(8));
      if (full.substr(0, 4) == L"\\\\?\\") full.remove_prefix(4);
      return utf8_from(full);
    }
  }
  return file.host_path;
}

Status hold_file(File& file, HoldMode mode) {
  // A lock over every byte the file can hold: it belongs to this handle,
  // goes with its close or the process's end, and bars the other programs'
  // reads and writes as well while it lasts.
  file.unheld = false;
  const bool exclusive = mode == HoldMode::kExclusive && file.can_write;
  if (injected_lock_fault() != 0) {
    file.unheld = true;  // as on a share without locks
    return {};
  }
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive || !file.can_read ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(file.handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION || code == ERROR_IO_PENDING) {
    // The system does not say whose lock it is: a run of PELKO's, or
    // another program's.
    file.holder = Holder::kUnknown;
    return refuse(file, kPermissionDenied, "another process holds it");
  }
  if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
    file.unheld = true;  // no locks here
    return {};
  }
  return refuse(file, map_host_error(code, IoOp::kRead), code);
}

// The system tells of a lock only to one who asks for it: a shared lock is
// asked for and let go at once, which meets an exclusive holder (another
// run of PELKO's, or a board that writes). Whether another open holds the
// file shared is not to be had without an exclusive lock, which would bar
// the board's reads for that instant: 0 then.
Status probe_hold(File& file, HoldMode) {
  file.holder = Holder::kNone;
  file.holder_pid = 0;
  if (injected_lock_fault() != 0) return {};
  OVERLAPPED whole{};
  if (LockFileEx(file.handle, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    OVERLAPPED again{};
    (void)UnlockFileEx(file.handle, 0, MAXDWORD, MAXDWORD, &again);
    return {};
  }
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION || code == ERROR_IO_PENDING) {
    file.holder = Holder::kUnknown;
    return refuse(file, kPermissionDenied, "another process holds it");
  }
  return {};
}

int this_process_id() { return static_cast<int>(GetCurrentProcessId()); }

std::string this_host_name() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return "localhost";
  return name;
}

std::string process_start(int pid) {
  if (pid <= 0) return {};
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return {};
  FILETIME created{}, exited{}, kernel{}, user{};
  const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
  CloseHandle(process);
  if (!known) return {};
  return std::to_string((static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

bool process_is_running(int pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace pelko
