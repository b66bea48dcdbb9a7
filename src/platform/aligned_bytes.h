// Bytes whose first one lies at the start of a page of memory, as the
// host's writes past its cache need them (write_past_cache in
// platform/file.h): a string of them grows and shrinks as a std::string.
#pragma once

#include <cstddef>
#include <string>

#include "platform/page_memory.h"

namespace pelko {

template <typename T>
struct PageAlignedAllocator {
  using value_type = T;
  PageAlignedAllocator() = default;
  template <typename U>
  explicit PageAlignedAllocator(const PageAlignedAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_pages(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { free_pages(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const PageAlignedAllocator<U>&) const {
    return true;
  }
};

// (A short one is kept inside the string itself, not aligned.)
using AlignedBytes = std::basic_string<char, std::char_traits<char>, PageAlignedAllocator<char>>;

}  // namespace pelko
