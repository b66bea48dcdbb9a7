/*
 * Reads into a string sized up front, then cut to what arrived; callers must check its length
 * themselves.
 */
#include "store/read_part.h"

namespace pelko {

Status read_part(File& file, std::uint64_t at, std::uint64_t size, std::string* bytes) {
  bytes->assign(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  if (Status read = read_at(file, at, bytes->data(), bytes->size(), &got); !read.ok()) return read;
  bytes->resize(got);
  return {};
}

}  // namespace pelko
