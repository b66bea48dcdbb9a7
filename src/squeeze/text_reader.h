// Reading message texts of MSG.BBS: the bytes from a text's offset up to and
// including its first NUL, or up to the end of the file.
//
// Texts are read through a window over the file that is filled with large
// reads while the texts come in file order, and with small ones when they
// jump about. Every write to the text file goes through write_through() so
// that the window never shows bytes older than the file's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace pelko {

struct TextWindow {
  std::vector<char> bytes;  // the file from `start` on
  std::uint64_t start = 0;
  bool reaches_end = false;   // `bytes` runs to the end of the file
  std::size_t next_fill = 0;  // size of the next fill
  // The text found last: its offset and length, while the window holds it.
  std::uint64_t found_offset = 0;
  std::size_t found_length = 0;
  bool found = false;
};

// Counts the bytes of the text at `offset`, its NUL included.
[[nodiscard]] int count_text(File& file, TextWindow& window, std::uint64_t offset, std::uint64_t* size);

// Makes *text view the text at `offset`, or its first `limit` bytes when it
// is longer. The view stays valid until the window is used again.
[[nodiscard]] int read_text(File& file, TextWindow& window, std::uint64_t offset, std::size_t limit,
                            std::string_view* text);

// Makes *bytes view the `size` bytes at `offset`, or those up to the end of
// the file when it ends before them: a part of a text whose length is known,
// read with no search for its NUL. The view stays valid until the window is
// used again.
[[nodiscard]] int read_bytes(File& file, TextWindow& window, std::uint64_t offset, std::size_t size,
                             std::string_view* bytes);

// Writes `size` bytes at `position` of the file and into the window.
[[nodiscard]] int write_through(File& file, TextWindow& window, std::uint64_t position, const char* data,
                                std::size_t size);

}  // namespace pelko
