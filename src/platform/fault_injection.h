// A seam for the tests: makes the Nth open, read, write, sync or close of
// files fail with a chosen errno. Normal runs leave g_fault_injection null,
// which costs one test of a pointer per operation.
#pragma once

#include <array>
#include <cerrno>

namespace pelko {

enum class IoKind { kOpen, kRead, kWrite, kSync, kClose };
inline constexpr int kIoKinds = 5;

struct FaultInjection {
  std::array<long, kIoKinds> done{};  // operations of each kind so far
  IoKind kind = IoKind::kOpen;
  long nth = 0;  // the operation to fail; 0 only counts
  int error = EIO;
  bool short_write = false;  // the failing write does half its bytes first
};

inline FaultInjection* g_fault_injection = nullptr;

// Counts an operation of `kind`; returns the errno it is to fail with, or 0.
inline int injected_fault(IoKind kind) {
  if (g_fault_injection == nullptr) [[likely]]
    return 0;
  FaultInjection& f = *g_fault_injection;
  const long n = ++f.done[static_cast<int>(kind)];
  return (f.kind == kind && f.nth == n) ? f.error : 0;
}

}  // namespace pelko
