// A seam for the tests: makes the Nth open, read, write, sync or close of
// files fail with a chosen errno, or lets another program write a file just
// before the Nth write. Normal runs leave g_fault_injection null, which costs
// one test of a pointer per operation.
#pragma once

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace pelko {

enum class IoKind { kOpen, kRead, kWrite, kSync, kClose };
inline constexpr int kIoKinds = 5;

// What another program does to a file while the run goes on: writes
// `bytes` at `offset`, or cuts the file to `offset` bytes.
struct ForeignWrite {
  long before_write = 0;  // just before the run's write of this number; 0: never
  std::string host_path;
  std::uint64_t offset = 0;
  std::string bytes;
  bool cut = false;
};

struct FaultInjection {
  // Operations of each kind so far (the disk helper's among them, from its
  // own thread).
  std::array<std::atomic<long>, kIoKinds> done{};
  IoKind kind = IoKind::kOpen;
  long nth = 0;  // the operation to fail; 0 only counts
  int error = EIO;
  bool short_write = false;  // the failing write does half its bytes first
  bool lasting = false;      // every operation of the kind from the nth on fails, as a failing disk
  ForeignWrite foreign;
  bool no_locks = false;  // every lock call fails as on a file system without locks
};

inline void make_foreign_write(const ForeignWrite& w) {
  if (w.cut) {
    std::filesystem::resize_file(w.host_path, w.offset);
    return;
  }
  std::fstream file(w.host_path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(w.offset));
  file.write(w.bytes.data(), static_cast<std::streamsize>(w.bytes.size()));
}

inline FaultInjection* g_fault_injection = nullptr;

// Every lock call of this thread fails as on a file system without locks:
// runs side by side in one test, one of them on a host whose locks fail.
inline thread_local bool t_no_locks = false;

// The errno a lock call is to fail with (ENOLCK with `no_locks`), or 0.
inline int injected_lock_fault() {
  // (Set only by tests: the program itself never sets it.)
  // cppcheck-suppress knownConditionTrueFalse
  return t_no_locks || (g_fault_injection != nullptr && g_fault_injection->no_locks) ? ENOLCK : 0;
}

// Counts an operation of `kind`; returns the errno it is to fail with, or 0.
inline int injected_fault(IoKind kind) {
  if (g_fault_injection == nullptr) [[likely]]
    return 0;
  FaultInjection& f = *g_fault_injection;
  const long n = ++f.done[static_cast<int>(kind)];
  if (kind == IoKind::kWrite && f.foreign.before_write == n) make_foreign_write(f.foreign);
  return (f.kind == kind && f.nth > 0 && (f.lasting ? n >= f.nth : n == f.nth)) ? f.error : 0;
}

}  // namespace pelko
