#include "platform/page_memory.h"

#include <sys/mman.h>

#include <new>

namespace pelko {
namespace {

// The large pages of Linux's transparent huge pages: used where a block is
// asked for them, only over whole large pages (a part one taken whole would
// count as memory in use).
constexpr std::size_t kLargePage = 2u << 20;

std::align_val_t alignment_for(std::size_t size) {
  return std::align_val_t{size >= kLargePage ? kLargePage : kPageSize};
}

}  // namespace

void* allocate_pages(std::size_t size) {
  void* memory = ::operator new(size, alignment_for(size));
#if defined(MADV_HUGEPAGE)
  if (const std::size_t whole = size / kLargePage * kLargePage; whole > 0)
    (void)::madvise(memory, whole, MADV_HUGEPAGE);  // only a hint: without it the small pages serve
#endif
  return memory;
}

void free_pages(void* memory, std::size_t size) noexcept { ::operator delete(memory, alignment_for(size)); }

}  // namespace pelko
