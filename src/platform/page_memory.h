// Memory whose first byte lies at the start of a page, for the bytes that
// the host's writes past its cache take straight from memory.
#pragma once

#include <cstddef>

namespace pelko {

// A page of memory and of a file; writes past the host's cache are made in
// whole pages of both.
inline constexpr std::size_t kPageSize = 4096;

// `size` bytes at the start of a page (throws std::bad_alloc as new does).
// Where the host has larger pages, a block of several of them is laid on
// them, so that a write past the cache pins fewer pages.
void* allocate_pages(std::size_t size);
void free_pages(void* memory, std::size_t size) noexcept;

}  // namespace pelko
