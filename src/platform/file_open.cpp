// The opens of the base, the log and the configuration, the same on every
// host over its calls (platform/host_io.h): a missing file created empty,
// then read and write access, falling back to writing only, then (not for
// appending) to reading only, each refusal in the system's words.
#include <cstring>
#include <string>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/file_open_policy.h"
#include "platform/host_io.h"
#include "platform/io_record.h"

namespace pelko {
namespace {

// One call through the seam: a failure a test injects (told in the C
// library's words on every host), or the host's own.
struct Tried {
  HostCode code = 0;
  std::string words;
};

Tried tried(HostCode code) { return {code, code != 0 ? host_words(code) : std::string()}; }

Tried injected_open() {
  const int injected = injected_fault(IoKind::kOpen);
  return injected != 0 ? Tried{host_code_of_injected(injected), std::strerror(injected)} : Tried{};
}

Tried try_open(const std::string& path, HostAccess access, NativeHandle* handle) {
  if (Tried injected = injected_open(); injected.code != 0) return injected;
  return tried(host_open(path, access, handle));
}

Tried try_create(const std::string& path) {
  if (Tried injected = injected_open(); injected.code != 0) return injected;
  return tried(host_create_empty(path));
}

// A refusal after the last fallback: 70 for a hold or a write-protected
// disk, 75 for any other cause; a failure that is no refusal as the host
// says it is for `op`.
int open_error(HostCode code, IoOp op) {
  if (!host_code_is_access_refusal(code)) return map_host_error(code, op);
  return host_code_is_held(code) ? kPermissionDenied : kPathFileAccessError;
}

// Creates the missing file empty.
Status create_empty(File* file) {
  const Tried t = try_create(file->host_path);
  if (t.code != 0) {
    if (host_code_is_exists(t.code)) return {};  // made by someone else meanwhile
    // Refused as the open of an existing file would be: a write-protected
    // disk (a read-only mount) is 70 whether the file is there or not.
    const int error = host_code_is_access_refusal(t.code)                      ? open_error(t.code, IoOp::kCreate)
                      : map_host_error(t.code, IoOp::kCreate) == kTooManyFiles ? kTooManyFiles
                                                                               : kPathFileAccessError;
    return refuse(*file, error, "it cannot be created: " + t.words);
  }
  file->created = true;
  record_io(IoEvent::Kind::kCreate, file->host_path);
  return {};
}

Status open_with_fallback(const FileSystemView& view, std::string_view dos_name, File* file, bool may_read_only) {
  ResolvedName name;
  Status refused;
  if (!begin_open(view, dos_name, file, &name, &refused)) return refused;
  if (!name.exists && !(refused = create_empty(file)).ok()) return refused;
  const Tried both = try_open(name.host_path, HostAccess::kReadWrite, &file->handle);
  if (both.code == 0) {
    file->can_read = file->can_write = true;
    return {};
  }
  if (!host_code_is_access_refusal(both.code))
    return refuse(*file, map_host_error(both.code, IoOp::kOpenForWriting), both.words);
  Tried last = try_open(name.host_path, HostAccess::kWrite, &file->handle);
  if (last.code == 0) {
    file->can_write = true;
    return {};
  }
  if (may_read_only && host_code_is_access_refusal(last.code)) {
    last = try_open(name.host_path, HostAccess::kRead, &file->handle);
    if (last.code == 0) {
      file->can_read = true;
      file->write_refusal = static_cast<int>(both.code);
      return {};
    }
  }
  return refuse(*file, open_error(last.code, IoOp::kOpenForWriting), last.words);
}

}  // namespace

Status open_for_reading(const FileSystemView& view, std::string_view dos_name, File* file) {
  ResolvedName name;
  Status refused;
  if (!begin_open(view, dos_name, file, &name, &refused)) return refused;
  if (!name.exists) return refuse(*file, kFileNotFound, host_words(host_code_of_injected(ENOENT)));
  const Tried t = try_open(name.host_path, HostAccess::kRead, &file->handle);
  if (t.code != 0) return refuse(*file, open_error(t.code, IoOp::kOpenForReading), t.words);
  file->can_read = true;
  return {};
}

Status open_for_update(const FileSystemView& view, std::string_view dos_name, File* file) {
  return open_with_fallback(view, dos_name, file, /*may_read_only=*/true);
}

Status open_for_appending(const FileSystemView& view, std::string_view dos_name, File* file) {
  return open_with_fallback(view, dos_name, file, /*may_read_only=*/false);
}

}  // namespace pelko
