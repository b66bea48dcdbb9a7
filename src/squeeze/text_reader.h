// Reading a message text of MSG.BBS: the bytes from its offset up to and
// including its first NUL, or up to the end of the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace pelko {

// Counts the bytes of the text at `offset`, its NUL included, without
// keeping them. `scratch` is a buffer reused from call to call.
[[nodiscard]] int count_text(File& file, std::uint64_t offset, std::string* scratch, std::uint64_t* size);

// Reads the text at `offset` into *text.
[[nodiscard]] int read_text(File& file, std::uint64_t offset, std::string* text);

}  // namespace pelko
