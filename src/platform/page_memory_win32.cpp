#include "platform/page_memory.h"

#include <new>

namespace pelko {

// (Windows gives large pages only to a program its user has let lock pages.)
void* allocate_pages(std::size_t size) { return ::operator new (size, std::align_val_t{kPageSize}); }

void free_pages(void* memory, std::size_t) noexcept { ::operator delete (memory, std::align_val_t{kPageSize}); }

}  // namespace pelko
