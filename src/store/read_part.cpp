#include "store/read_part.h"

namespace pelko {

int read_part(File& file, std::uint64_t at, std::uint64_t size, std::string* bytes) {
  bytes->assign(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  if (int error = read_at(file, at, bytes->data(), bytes->size(), &got); error != 0) return error;
  bytes->resize(got);
  return 0;
}

}  // namespace pelko
