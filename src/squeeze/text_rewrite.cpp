#include "squeeze/text_rewrite.h"

namespace pelko {

std::uint64_t kept_size(const LineTable& table) {
  std::uint64_t size = 0;
  for (int i = 0; i < table.used; ++i) size += table.slots[static_cast<std::size_t>(i)].size() + 1;
  return size;
}

bool kept_lines_fit(const LineTable& table, std::uint64_t old_size) {
  return table.used == 0 || kept_size(table) < old_size;
}

bool compose_extent(const LineTable& table, std::uint64_t old_size, std::string* extent) {
  extent->clear();
  if (!kept_lines_fit(table, old_size)) return false;
  extent->reserve(old_size);
  // Lines that lie one after the other in the text, each ended by its CR,
  // are copied together.
  for (int i = 0; i < table.used;) {
    const std::string_view first = table.slots[static_cast<std::size_t>(i)];
    const char* run_end = first.data() + first.size();
    for (++i; i < table.used; ++i) {
      const std::string_view next = table.slots[static_cast<std::size_t>(i)];
      if (next.data() != run_end + 1 || *run_end != '\r') break;
      run_end = next.data() + next.size();
    }
    extent->append(first.data(), static_cast<std::size_t>(run_end - first.data()));
    extent->push_back('\r');
  }
  extent->append(old_size - extent->size(), '\0');
  return true;
}

}  // namespace pelko
