// The line reader shared by the configuration file and PELKO.DAT.
//
// A CR ends a line and a LF right after it is skipped. A LF elsewhere stays in
// the line, and so does a CR directly behind such a LF. NUL bytes are dropped
// before lines are split, so CR, NUL, LF is one line end. The file ends at its
// last byte or its first Ctrl-Z. A last line without a CR is a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace pelko {

// The longest line a text may hold; a longer one is error 14.
inline constexpr std::size_t kMaxTextLine = 32767;

struct TextLineReader {
  File* file = nullptr;
  std::uint64_t position = 0;  // file position of the next block
  std::vector<unsigned char> block;
  std::size_t next = 0;               // next unread byte of block
  bool at_end = false;                // the end of the file or its Ctrl-Z was reached
  bool skip_lf = false;               // a line ended with CR: a LF right after it is skipped
  std::uint64_t bytes = 0, nuls = 0;  // the bytes taken so far, and the NULs among them
};

// REQUIRES: file is open for reading and outlives the reader.
TextLineReader make_text_line_reader(File& file);

// Reads the next line into *line; *has_line is false when the file has no
// further line. Returns success, or a read failure or a line longer than
// kMaxTextLine (14, "Out of string space").
[[nodiscard]] Status read_text_line(TextLineReader& reader, std::string* line, bool* has_line);

// The byte-order mark that an editor may put in front of a text file.
// UTF-16's arrives as two bytes: the NULs of its letters are dropped as every
// NUL is.
enum class ByteOrderMark { kNone, kUtf8, kUtf16 };

// Takes the mark off the front of the file's first line, and says which it was.
ByteOrderMark take_byte_order_mark(std::string* first_line);

// Whether what the reader took was UTF-16 with no mark: NULs between the
// letters, a third of the bytes or more.
bool looks_like_utf16(const TextLineReader& reader);

}  // namespace pelko
