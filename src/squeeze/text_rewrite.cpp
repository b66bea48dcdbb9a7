#include "squeeze/text_rewrite.h"

namespace pelko {

std::uint64_t kept_size(const LineTable& table) {
  std::uint64_t size = 0;
  for (int i = 0; i < table.used; ++i) size += table.slots[static_cast<std::size_t>(i)].size() + 1;
  return size;
}

bool compose_extent(const LineTable& table, std::uint64_t old_size, std::string* extent) {
  extent->clear();
  const std::uint64_t new_size = kept_size(table);
  if (table.used > 0 && new_size >= old_size) return false;
  extent->reserve(old_size);
  for (int i = 0; i < table.used; ++i) {
    extent->append(table.slots[static_cast<std::size_t>(i)]);
    extent->push_back('\r');
  }
  extent->resize(old_size, '\0');
  return true;
}

}  // namespace pelko
