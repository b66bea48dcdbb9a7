// Reading a part of a file into a string, as the store's readers do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace pelko {

// Reads `size` bytes of `file` from `at` on into *bytes (fewer at its end).
// Returns what the read came to.
[[nodiscard]] Status read_part(File& file, std::uint64_t at, std::uint64_t size, std::string* bytes);

}  // namespace pelko
