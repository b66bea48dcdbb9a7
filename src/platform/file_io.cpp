// The file layer's policy over the host's calls (platform/host_io.h), the
// same on every host: reads and writes looped until done, a write done only
// in part told as such, the words of every failure told with it, and the
// seams for fault injection and for the recording of changes.
#include <cstring>
#include <string>

#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/file_open_policy.h"
#include "platform/host_io.h"
#include "platform/io_record.h"
#include "platform/page_memory.h"

namespace pelko {
namespace {

// A failure the host gave: its error number for `op`, its words kept.
Status refuse_code(const File& file, HostCode code, IoOp op) {
  return refuse(file, map_host_error(code, op), host_words(code));
}

// A failure a test injected: the host's code for it, in the C library's
// words (the same on every host).
Status refuse_injected(const File& file, int err, IoOp op) {
  return refuse(file, map_host_error(host_code_of_injected(err), op), std::strerror(err));
}

}  // namespace

Status read_at(File& file, std::uint64_t position, void* data, std::size_t size, std::size_t* got) {
  *got = 0;
  if (!file.can_read) return refuse(file, kPathFileAccessError, "it could be opened for writing only");
  auto* bytes = static_cast<char*>(data);
  while (*got < size) {
    if (int injected = injected_fault(IoKind::kRead); injected != 0)
      return refuse_injected(file, injected, IoOp::kRead);
    std::size_t n = 0;
    if (HostCode code = host_read(file.handle, position + *got, bytes + *got, size - *got, &n); code != 0)
      return refuse_code(file, code, IoOp::kRead);
    if (n == 0) break;
    *got += n;
  }
  return {};
}

namespace {

// Writes all `size` bytes at `position`, the first `past_end` of them past
// the host's cache: write_at, and write_past_cache.
Status write_bytes(File& file, std::uint64_t position, const char* bytes, std::size_t size, std::size_t past_end,
                   std::size_t& done) {
  done = 0;
  if (!file.can_write) {
    // (A file with no code of its own refusal was opened for reading only.)
    const HostCode code = file.write_refusal ? static_cast<HostCode>(file.write_refusal) : host_code_of_injected(EBADF);
    return refuse(file, map_host_error(code, IoOp::kWrite), "it could be opened for reading only: " + host_words(code));
  }
  while (done < size) {
    std::size_t n = 0;
    HostCode code = 0;
    std::string words;
    const bool past = done < past_end;
    bool injected_here = false;
    if (int injected = injected_fault(IoKind::kWrite); injected != 0) {
      injected_here = true;
      // The failing write does half its bytes first, when the test asks so.
      if (g_fault_injection->short_write)
        (void)host_write(file.handle, position + done, bytes + done, (size - done + 1) / 2, &n);
      code = host_code_of_injected(injected);
      words = std::strerror(injected);
    } else if ((code = host_write(past ? file.past_cache : file.handle, position + done, bytes + done,
                                  (past ? past_end : size) - done, &n)) != 0) {
      words = host_words(code);
      n = 0;
    }
    if (n > 0) {
      record_io(IoEvent::Kind::kWrite, file.host_path, position + done, std::string_view(bytes + done, n));
      done += n;
    }
    // A write past the cache that fails, or leaves part of a page, is made
    // again through it from there on (which tells the failure, if any).
    if (past && !(code == 0 && n > 0 && n % kPageSize == 0)) {
      past_end = done;
      if (!injected_here && (code != 0 || n == 0)) continue;
    }
    if (code == 0 && n > 0) continue;
    file.unflushed += done;  // what reached the file must be flushed all the same
    const std::string part = "only " + std::to_string(done) + " of " + std::to_string(size) + " bytes could be written";
    if (code == 0) return refuse(file, kDiskFull, part);
    if (done == 0) return refuse(file, map_host_error(code, IoOp::kWrite), words);
    return refuse(file, kDiskFull, part + ": " + words);
  }
  file.unflushed += size;
  return {};
}

}  // namespace

Status write_at(File& file, std::uint64_t position, const void* data, std::size_t size, std::size_t* written) {
  std::size_t ignored = 0;
  return write_bytes(file, position, static_cast<const char*>(data), size, 0, written ? *written : ignored);
}

void open_past_cache(File& file) {
  if (file.past_cache != kNoHandle || !file.can_write) return;
  NativeHandle past = kNoHandle;
  if (host_open_past_cache(file.handle, &past) == 0) file.past_cache = past;
}

Status write_past_cache(File& file, std::uint64_t position, const char* data, std::size_t size) {
  const bool aligned = file.past_cache != kNoHandle && position % kPageSize == 0 &&
                       reinterpret_cast<std::uintptr_t>(data) % kPageSize == 0;
  std::size_t done = 0;
  return write_bytes(file, position, data, size, aligned ? size / kPageSize * kPageSize : 0, done);
}

Status file_size(File& file, std::uint64_t* size) {
  if (HostCode code = host_size(file.handle, size); code != 0) return refuse_code(file, code, IoOp::kRead);
  return {};
}

Status sync_file(File& file) {
  if (!file.can_write) return {};
  if (int injected = injected_fault(IoKind::kSync); injected != 0) {
    record_io(IoEvent::Kind::kSyncFailed, file.host_path);
    return refuse_injected(file, injected, IoOp::kWrite);
  }
  if (HostCode code = host_flush(file.handle); code != 0) {
    record_io(IoEvent::Kind::kSyncFailed, file.host_path);
    return refuse_code(file, code, IoOp::kWrite);
  }
  record_io(IoEvent::Kind::kSync, file.host_path);
  file.unflushed = 0;
  return {};
}

Status close_file(File& file) {
  if (file.past_cache != kNoHandle) {
    (void)host_close(file.past_cache);  // its writes are the file's: their failures showed there
    file.past_cache = kNoHandle;
  }
  if (file.handle == kNoHandle) return {};
  const NativeHandle handle = file.handle;
  file.handle = kNoHandle;
  if (int injected = injected_fault(IoKind::kClose); injected != 0) {
    (void)host_close(handle);
    return refuse_injected(file, injected, IoOp::kClose);
  }
  if (HostCode code = host_close(handle); code != 0) return refuse_code(file, code, IoOp::kClose);
  return {};
}

Status truncate_file(File& file, std::uint64_t size) {
  if (HostCode code = host_truncate(file.handle, size); code != 0) return refuse_code(file, code, IoOp::kWrite);
  record_io(IoEvent::Kind::kTruncate, file.host_path, size);
  return {};
}

}  // namespace pelko
