// Own work files (the journal, the lock file), opened by a DOS name or beside
// the file a base really is, and the removal of files: the same on every
// host over its calls (platform/host_io.h).
#include <cstring>
#include <filesystem>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/file_open_policy.h"
#include "platform/host_io.h"
#include "platform/io_record.h"

namespace pelko {

Status open_own_host_file(OwnFileMode mode, File* file, OwnFileProblem* problem) {
  const bool reading_only = mode == OwnFileMode::kExistingForReading;
  NativeHandle handle = kNoHandle;
  HostCode code = 0;
  std::string words;
  // A failure a test injects is told in the C library's words on every host.
  if (const int injected = injected_fault(IoKind::kOpen); injected != 0) {
    code = host_code_of_injected(injected);
    words = std::strerror(injected);
  } else if ((code = host_open_own(file->host_path, mode, &handle, problem)) != 0) {
    words = host_words(code);
  }
  if (code != 0 && *problem == OwnFileProblem::kNone) {
    if (host_code_is_not_found(code) && mode != OwnFileMode::kCreate) return {};  // there is none
    if (host_code_is_exists(code)) *problem = OwnFileProblem::kTaken;
  }
  if (*problem != OwnFileProblem::kNone)
    return refuse(*file, kPathFileAccessError, code != 0 ? words : "it is not a plain file with one name");
  if (code != 0) {
    const int error = map_host_error(code, mode == OwnFileMode::kCreate ? IoOp::kCreate
                                           : reading_only               ? IoOp::kOpenForReading
                                                                        : IoOp::kOpenForWriting);
    // A creation refused for any cause but too many open files is told as
    // the open for writing would be.
    if (mode == OwnFileMode::kCreate && error != kTooManyFiles)
      return refuse(*file, map_host_error(code, IoOp::kOpenForWriting), words);
    return refuse(*file, error, words);
  }
  file->handle = handle;
  file->can_read = true;
  file->can_write = !reading_only;
  file->created = mode == OwnFileMode::kCreate;
  if (file->created) record_io(IoEvent::Kind::kCreate, file->host_path);
  return {};
}

Status remove_host_file(const std::string& host_path) {
  const HostCode code = host_remove(host_path);
  if (code == 0) {
    record_io(IoEvent::Kind::kRemove, host_path);
    return {};
  }
  if (host_code_is_not_found(code)) return {};
  return {map_host_error(code, IoOp::kWrite), nullptr, host_words(code)};
}

Status rename_host_file(const std::string& from, const std::string& to) {
  const HostCode code = host_rename(from, to);
  if (code == 0) {
    record_io(IoEvent::Kind::kRename, from, 0, to);
    return {};
  }
  return {map_host_error(code, IoOp::kWrite), nullptr, host_words(code)};
}

Status remove_file(const FileSystemView& view, std::string_view dos_name) {
  const ResolvedName name = resolve_dos_name(view, dos_name);
  if (name.error != 0) return {name.error, nullptr, name.why};
  return name.exists ? remove_host_file(name.host_path) : Status{};
}

Status open_own_file(const FileSystemView& view, std::string_view dos_name, OwnFileMode mode, File* file,
                     OwnFileProblem* problem) {
  *problem = OwnFileProblem::kNone;
  ResolvedName name;
  Status refused;
  if (!begin_open(view, dos_name, file, &name, &refused)) {
    if (refused.error == kPathFileAccessError && !name.host_path.empty()) *problem = OwnFileProblem::kNotAPlainFile;
    return refused;
  }
  return open_own_host_file(mode, file, problem);
}

std::string own_file_path_beside(const File& base, std::string_view name) {
  const std::string real = full_host_path(base);
  // What ends a directory in a host path: "/", and on Windows "\\" as well.
  constexpr bool windows = std::filesystem::path::preferred_separator == '\\';
  const std::size_t separator = real.find_last_of(windows ? "\\/" : "/");
  return (separator == std::string::npos ? std::string(".") : real.substr(0, separator)) +
         static_cast<char>(std::filesystem::path::preferred_separator) + std::string(name);
}

bool host_file_exists(const std::string& host_path) {
  File file;
  file.host_path = host_path;
  OwnFileProblem problem = OwnFileProblem::kNone;
  const Status opened = open_own_host_file(OwnFileMode::kExistingForReading, &file, &problem);
  const bool there = file.is_open() || problem != OwnFileProblem::kNone || !opened.ok();
  if (file.is_open()) (void)close_file(file);
  return there;
}

Status open_own_file_beside(const File& base, std::string_view name, OwnFileMode mode, File* file,
                            OwnFileProblem* problem) {
  *problem = OwnFileProblem::kNone;
  file->name = std::string(name);
  file->host_path = own_file_path_beside(base, name);
  return open_own_host_file(mode, file, problem);
}

}  // namespace pelko
