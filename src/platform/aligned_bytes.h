// Bytes whose first one lies at the start of a page of memory, as the
// host's writes past its cache need them (write_past_cache in
// platform/file.h): a string of them grows and shrinks as a std::string.
#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace pelko {

// A page of memory and of a file; writes past the host's cache are made in
// whole pages of both.
inline constexpr std::size_t kPageSize = 4096;

template <typename T>
struct PageAlignedAllocator {
  using value_type = T;
  PageAlignedAllocator() = default;
  template <typename U>
  explicit PageAlignedAllocator(const PageAlignedAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{kPageSize})); }
  void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{kPageSize}); }
  template <typename U>
  bool operator==(const PageAlignedAllocator<U>&) const {
    return true;
  }
};

// (A short one is kept inside the string itself, not aligned.)
using AlignedBytes = std::basic_string<char, std::char_traits<char>, PageAlignedAllocator<char>>;

}  // namespace pelko
