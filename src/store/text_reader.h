// Reading message texts of MSG.BBS: the bytes from a text's offset up to and
// including its first NUL, or up to the end of the file.
//
// Texts are read through a window over the file that is filled with large
// reads while the texts come in file order, and with small ones when they
// jump about. While they come in order, a helper (when the window is given
// one) reads the part behind the window meanwhile. Every write to the text
// file goes through write_through() so that the window never shows bytes
// older than the file's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/read_ahead.h"
#include "platform/status.h"

namespace pelko {

struct TextWindow {
  std::vector<char> bytes;  // from index `first` on: the file from `start` on
  std::size_t first = 0;
  std::uint64_t start = 0;
  bool reaches_end = false;   // `bytes` runs to the end of the file
  std::size_t next_fill = 0;  // size of the next fill
  // The text found last: its offset and length, while the window holds it.
  std::uint64_t found_offset = 0;
  std::size_t found_length = 0;
  bool found = false;
  // The text counted last, to its NUL (or the file's end): a text that
  // begins inside it ends where it ends (a stretch with no NUL, where many
  // records' texts begin, is counted once, not once a text). Forgotten when
  // a write reaches it.
  std::uint64_t counted_from = 0, counted_end = 0;
  // The part of the file right behind the window, asked of `read_ahead`
  // (none: every fill is read on the spot): `ahead_size` bytes at
  // `ahead_at`, read into `ahead` behind room for the end of the window.
  ReadAhead* read_ahead = nullptr;
  std::vector<char> ahead;
  std::uint64_t ahead_at = 0;
  std::size_t ahead_size = 0;
  bool ahead_asked = false;
};

// Forgets the part asked ahead, once its read is done: before the file is
// closed, or the helper stopped.
void forget_read_ahead(TextWindow& window);

// Counts the bytes of the text at `offset`, its NUL included.
[[nodiscard]] Status count_text(File& file, TextWindow& window, std::uint64_t offset, std::uint64_t* size);

// Makes *text view the text at `offset`, or its first `limit` bytes when it
// is longer. The view stays valid until the window is used again.
[[nodiscard]] Status read_text(File& file, TextWindow& window, std::uint64_t offset, std::size_t limit,
                               std::string_view* text);

// Makes *bytes view the `size` bytes at `offset`, or those up to the end of
// the file when it ends before them: a part of a text whose length is known,
// read with no search for its NUL. The view stays valid until the window is
// used again.
[[nodiscard]] Status read_bytes(File& file, TextWindow& window, std::uint64_t offset, std::size_t size,
                                std::string_view* bytes);

// Writes `size` bytes at `position` of the file and into the window.
[[nodiscard]] Status write_through(File& file, TextWindow& window, std::uint64_t position, const char* data,
                                   std::size_t size);

}  // namespace pelko
