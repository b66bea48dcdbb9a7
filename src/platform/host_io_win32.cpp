#include "platform/host_io.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/wide_text_win32.h"

namespace pelko {
namespace {

OVERLAPPED at_position(std::uint64_t position) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(position);
  place.OffsetHigh = static_cast<DWORD>(position >> 32);
  return place;
}

// One call moves at most this much.
constexpr std::size_t kLargestTransfer = 1u << 30;

}  // namespace

HostCode host_read(NativeHandle handle, std::uint64_t position, void* data, std::size_t size, std::size_t* done) {
  OVERLAPPED place = at_position(position);
  DWORD n = 0;
  *done = 0;
  if (!ReadFile(handle, data, static_cast<DWORD>(std::min(size, kLargestTransfer)), &n, &place)) {
    const DWORD code = GetLastError();
    return code == ERROR_HANDLE_EOF ? 0 : code;
  }
  *done = n;
  return 0;
}

HostCode host_write(NativeHandle handle, std::uint64_t position, const void* data, std::size_t size,
                    std::size_t* done) {
  OVERLAPPED place = at_position(position);
  DWORD n = 0;
  *done = 0;
  if (!WriteFile(handle, data, static_cast<DWORD>(std::min(size, kLargestTransfer)), &n, &place)) return GetLastError();
  *done = n;
  return 0;
}

HostCode host_flush(NativeHandle handle) {
  if (FlushFileBuffers(handle)) return 0;
  const DWORD code = GetLastError();
  // A device (NUL, a console) has nothing to flush.
  return code == ERROR_INVALID_HANDLE || code == ERROR_INVALID_FUNCTION ? 0 : code;
}

// (Windows has such writes, FILE_FLAG_NO_BUFFERING, but on a handle of its
// own opened by the file's name; the journal and the archive are written
// through the cache.)
HostCode host_open_past_cache(NativeHandle, NativeHandle*) { return ERROR_NOT_SUPPORTED; }

HostCode host_close(NativeHandle handle) { return CloseHandle(handle) ? 0 : GetLastError(); }

HostCode host_size(NativeHandle handle, std::uint64_t* size) {
  LARGE_INTEGER s{};
  if (!GetFileSizeEx(handle, &s)) return GetLastError();
  *size = static_cast<std::uint64_t>(s.QuadPart);
  return 0;
}

HostCode host_truncate(NativeHandle handle, std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end) ? 0 : GetLastError();
}

// Another program may read and write the files meanwhile, as DOS let it:
// the holds, not the sharing modes, keep two runs apart.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

HostCode host_open(const std::string& path, HostAccess access, NativeHandle* handle) {
  const DWORD rights = access == HostAccess::kRead    ? GENERIC_READ
                       : access == HostAccess::kWrite ? GENERIC_WRITE
                                                      : GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileW(file_api_path(path).c_str(), rights, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  *handle = h;
  return 0;
}

HostCode host_create_empty(const std::string& path) {
  HANDLE h = CreateFileW(file_api_path(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

HostCode host_open_own(const std::string& path, OwnFileMode mode, NativeHandle* handle, OwnFileProblem* problem) {
  const DWORD rights = mode == OwnFileMode::kExistingForReading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // A link is opened as itself, not followed.
  HANDLE h = CreateFileW(file_api_path(path).c_str(), rights, kShareAll, nullptr,
                         mode == OwnFileMode::kCreate ? CREATE_NEW : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Something of that name that cannot be opened as a file (a directory):
    // not a file of this program's, whatever the open said.
    const DWORD attributes = GetFileAttributesW(file_api_path(path).c_str());
    if (!host_code_is_exists(code) && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
      *problem =
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? OwnFileProblem::kSymbolicLink : OwnFileProblem::kNotAPlainFile;
    return code;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nNumberOfLinks != 1) {
    *problem = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? OwnFileProblem::kSymbolicLink
               : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? OwnFileProblem::kNotAPlainFile
                                                                      : OwnFileProblem::kMoreThanOneName;
    CloseHandle(h);
    return 0;
  }
  *handle = h;
  return 0;
}

HostCode host_remove(const std::string& path) { return DeleteFileW(file_api_path(path).c_str()) ? 0 : GetLastError(); }

HostCode host_rename(const std::string& from, const std::string& to) {
  return MoveFileExW(file_api_path(from).c_str(), file_api_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : GetLastError();
}

bool host_code_is_exists(HostCode code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

bool host_code_is_not_found(HostCode code) { return code == ERROR_FILE_NOT_FOUND; }

bool host_code_is_access_refusal(HostCode code) { return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT; }

bool host_code_is_held(HostCode code) { return code == ERROR_WRITE_PROTECT; }

std::string host_words(HostCode code) { return system_message(static_cast<DWORD>(code)); }

// The tests inject failures as errno values; here they stand for the
// system's codes of the same cause.
HostCode host_code_of_injected(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EBADF:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EAGAIN:
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENXIO:
    case ENODEV: return ERROR_DEV_NOT_EXIST;
    default: return ERROR_IO_DEVICE;
  }
}

}  // namespace pelko
