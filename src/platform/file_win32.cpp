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

// The errno a test injected last, on this thread (0: none since the last
// operation): its failure is told in the C library's words for it.
thread_local int t_injected = 0;

int inject(int err) {
  t_injected = err;
  return err;
}

// The words for a refusal's code.
std::string words_for(DWORD code) {
  const int injected = std::exchange(t_injected, 0);
  if (injected != 0 && code == host_code_of_injected(injected)) return std::strerror(injected);
  return system_message(code);
}

// Another program may read and write the files meanwhile, as DOS let it:
// the holds, not the sharing modes, keep two runs apart.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE open_host(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  t_injected = 0;
  if (int injected = injected_fault(IoKind::kOpen); injected != 0) {
    SetLastError(host_code_of_injected(inject(injected)));
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide_path(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// Keeps the system's reason for a refusal in the file, and returns `error`.
int refuse(File& file, int error, DWORD code) {
  file.refusal = words_for(code);
  return error;
}

// The same, for the call that just failed.
int refuse_last(File& file, IoOp op) {
  const DWORD code = GetLastError();
  return refuse(file, map_host_error(code, op), code);
}

}  // namespace

File::~File() {
  if (handle != kNoHandle) CloseHandle(handle);
}

// The system starts no writeback on request; the flush writes all.
void start_writeback(File&, std::uint64_t, std::uint64_t) {}

// The file system keeps its directories' records in its own log, which a
// flush of the file's data does not outrun; a directory cannot be flushed
// from an ordinary program.
int sync_directory_of(File& file) {
  if (int injected = injected_fault(IoKind::kSync); injected != 0) {
    const DWORD code = host_code_of_injected(inject(injected));
    return refuse(file, map_host_error(code, IoOp::kWrite), code);
  }
  const std::size_t slash = file.host_path.find_last_of("\\/");
  record_io(IoEvent::Kind::kSyncDirectory, slash == std::string::npos ? "." : file.host_path.substr(0, slash));
  return 0;
}

int open_own_host_file(OwnFileMode mode, File* file, OwnFileProblem* problem) {
  const std::string& host_path = file->host_path;
  const bool reading_only = mode == OwnFileMode::kExistingForReading;
  const DWORD access = reading_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // A link is opened as itself, not followed.
  HANDLE h = open_host(host_path, access, mode == OwnFileMode::kCreate ? CREATE_NEW : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND && mode != OwnFileMode::kCreate) return 0;  // there is none
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) *problem = OwnFileProblem::kTaken;
    // Something of that name that cannot be opened as a file (a directory):
    // not a file of this program's, whatever the open said.
    const DWORD attributes = GetFileAttributesW(wide_path(host_path).c_str());
    if (*problem == OwnFileProblem::kNone && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
      *problem =
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? OwnFileProblem::kSymbolicLink : OwnFileProblem::kNotAPlainFile;
    if (*problem != OwnFileProblem::kNone) return refuse(*file, kPathFileAccessError, code);
    if (mode == OwnFileMode::kCreate)
      return refuse(*file,
                    map_host_error(code, IoOp::kCreate) == kTooManyFiles ? kTooManyFiles
                                                                         : map_host_error(code, IoOp::kOpenForWriting),
                    code);
    return refuse(*file, map_host_error(code, reading_only ? IoOp::kOpenForReading : IoOp::kOpenForWriting), code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1) {
    *problem = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? OwnFileProblem::kSymbolicLink
               : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? OwnFileProblem::kNotAPlainFile
                                                                      : OwnFileProblem::kMoreThanOneName;
    CloseHandle(h);
    return refuse(*file, kPathFileAccessError, "it is not a plain file with one name");
  }
  file->handle = h;
  file->can_read = true;
  file->can_write = !reading_only;
  file->created = mode == OwnFileMode::kCreate;
  if (file->created) record_io(IoEvent::Kind::kCreate, file->host_path);
  return 0;
}

int remove_host_file(const std::string& host_path, std::string* refusal) {
  if (DeleteFileW(wide_path(host_path).c_str())) {
    record_io(IoEvent::Kind::kRemove, host_path);
    return 0;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND) return 0;
  if (refusal) *refusal = system_message(code);
  return map_host_error(code, IoOp::kWrite);
}

int file_identity(File& file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.handle, &info)) return refuse_last(file, IoOp::kRead);
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity->names = info.nNumberOfLinks;
  return 0;
}

std::string full_host_path(const File& file) {
  if (file.is_open()) {
    wchar_t path[MAX_PATH + 8];
    const DWORD got = GetFinalPathNameByHandleW(file.handle, path, MAX_PATH + 8, FILE_NAME_NORMALIZED);
    if (got > 0 && got < MAX_PATH + 8) {
      std::wstring_view full(path, got);
      if (full.substr(0, 4) == L"\\\\?\\") full.remove_prefix(4);
      return utf8_from(full);
    }
  }
  return file.host_path;
}

int hold_file(File& file, HoldMode mode) {
  // A lock over every byte the file can hold: it belongs to this handle,
  // goes with its close or the process's end, and bars the other programs'
  // reads and writes as well while it lasts.
  file.unheld = false;
  const bool exclusive = mode == HoldMode::kExclusive && file.can_write;
  if (injected_lock_fault() != 0) {
    file.unheld = true;  // as on a share without locks
    return 0;
  }
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive || !file.can_read ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(file.handle, flags, 0, MAXDWORD, MAXDWORD, &whole)) return 0;
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION || code == ERROR_IO_PENDING) {
    // The system does not say whose lock it is: a run of PELKO's, or
    // another program's.
    file.holder = Holder::kUnknown;
    return refuse(file, kPermissionDenied, "another process holds it");
  }
  if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
    file.unheld = true;  // no locks here
    return 0;
  }
  return refuse(file, map_host_error(code, IoOp::kRead), code);
}

int this_process_id() { return static_cast<int>(GetCurrentProcessId()); }

std::string this_host_name() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return "localhost";
  return name;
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

int remove_file(const FileSystemView& view, std::string_view dos_name, std::string* refusal) {
  ResolvedName name = resolve_dos_name(view, dos_name);
  if (name.error != 0) {
    if (refusal) *refusal = name.why;
    return name.error;
  }
  if (name.exists && !DeleteFileW(wide_path(name.host_path).c_str())) {
    const DWORD code = GetLastError();
    if (refusal) *refusal = system_message(code);
    return map_host_error(code, IoOp::kWrite);
  }
  if (name.exists) record_io(IoEvent::Kind::kRemove, name.host_path);
  return 0;
}

}  // namespace pelko
