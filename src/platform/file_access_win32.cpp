#include <windows.h>

#include "platform/file_access.h"
#include "platform/file_open_policy.h"
#include "platform/io_error.h"
#include "platform/io_record.h"
#include "platform/wide_text_win32.h"

namespace pelko {
namespace {

// The attributes that a file takes from the one it stands in for.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The refusal of the call on `file` that just failed.
Status refuse_last(const File& file, IoOp op) {
  const DWORD code = GetLastError();
  return refuse(file, map_host_error(code, op), system_message(code));
}

// Takes the read-only attribute off the file at `path`, which has the
// attributes `attributes`; false when the system refuses.
bool make_writable(const std::wstring& path, DWORD attributes) {
  return !(attributes & FILE_ATTRIBUTE_READONLY) ||
         SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

}  // namespace

Status take_access_of(File& file, File& model) {
  FILE_BASIC_INFO of_model{}, info{};
  if (!GetFileInformationByHandleEx(model.handle, FileBasicInfo, &of_model, sizeof of_model))
    return refuse_last(model, IoOp::kRead);
  if (!GetFileInformationByHandleEx(file.handle, FileBasicInfo, &info, sizeof info))
    return refuse_last(file, IoOp::kWrite);
  info.FileAttributes = (info.FileAttributes & ~kKeptAttributes) | (of_model.FileAttributes & kKeptAttributes);
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would leave them as they are
  // Times of 0 are left as they are.
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = info.LastWriteTime.QuadPart = 0;
  info.ChangeTime.QuadPart = 0;
  if (!SetFileInformationByHandle(file.handle, FileBasicInfo, &info, sizeof info))
    return refuse_last(file, IoOp::kWrite);
  return {};
}

// ReplaceFileW keeps the replaced file's access list, and both files must
// be open to writing for it: a read-only attribute is taken off for the
// step and the replaced file's attributes are given back after it. Where
// the system cannot replace (a file system without the means, or a step of
// it that failed half way, which leaves `to` gone or as it was), the file
// is renamed over it as before.
Status replace_host_file(const std::string& from, const std::string& to) {
  const std::wstring source = file_api_path(from), target = file_api_path(to);
  const DWORD had = GetFileAttributesW(target.c_str());
  if (had == INVALID_FILE_ATTRIBUTES) return rename_host_file(from, to);  // nothing there to keep
  const DWORD source_had = GetFileAttributesW(source.c_str());
  DWORD code = 0;
  if (!make_writable(target, had) || (source_had != INVALID_FILE_ATTRIBUTES && !make_writable(source, source_had))) {
    code = GetLastError();
  } else if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) ||
             MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    (void)SetFileAttributesW(target.c_str(), had);
    record_io(IoEvent::Kind::kRename, from, 0, to);
    return {};
  } else {
    code = GetLastError();
  }
  // Each file as it was, where it still is.
  (void)SetFileAttributesW(target.c_str(), had);
  if (source_had != INVALID_FILE_ATTRIBUTES) (void)SetFileAttributesW(source.c_str(), source_had);
  return {map_host_error(code, IoOp::kWrite), nullptr, system_message(code)};
}

}  // namespace pelko
