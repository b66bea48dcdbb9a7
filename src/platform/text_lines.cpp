/*
 * Reads a file block by block and splits it into lines one byte at a time. read_text_line has fill
 * provide each byte, and the reader keeps the block, the place in it and a pending LF skip between
 * calls, so a line end may straddle two blocks.
 */
#include "platform/text_lines.h"

#include <string_view>

#include "platform/error_numbers.h"

namespace pelko {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

// Makes at least one unread byte available; false at the end of the file.
Status fill(TextLineReader& r, bool* more) {
  *more = false;
  if (r.next < r.block.size()) {
    *more = true;
    return {};
  }
  if (r.at_end) return {};
  r.block.resize(kBlockSize);
  std::size_t got = 0;
  if (Status read = read_at(*r.file, r.position, r.block.data(), kBlockSize, &got); !read.ok()) return read;
  // Cut to what was read, so that `next` reaching the size means the block is used up. A short
  // read does not end the file; only an empty one does.
  r.block.resize(got);
  r.position += got;
  r.next = 0;
  if (got == 0) r.at_end = true;
  *more = got > 0;
  return {};
}

}  // namespace

TextLineReader make_text_line_reader(File& file) {
  TextLineReader reader;
  reader.file = &file;
  return reader;
}

Status read_text_line(TextLineReader& r, std::string* line, bool* has_line) {
  line->clear();
  *has_line = false;
  for (;;) {
    bool more = false;
    if (Status filled = fill(r, &more); !filled.ok()) return filled;
    if (!more) return {};
    unsigned char c = r.block[r.next++];
    ++r.bytes;
    // Tested before skip_lf, so that a NUL leaves a pending skip in force.
    if (c == 0) {
      ++r.nuls;
      continue;
    }
    if (c == kCtrlZ) {
      r.at_end = true;
      // With the block emptied, later calls to fill get as far as its at_end test. A line already
      // begun is still returned, as *has_line stays true.
      r.block.clear();
      r.next = 0;
      return {};
    }
    if (r.skip_lf) {
      r.skip_lf = false;
      if (c == kLf) continue;
    }
    *has_line = true;
    if (c == kCr && (line->empty() || static_cast<unsigned char>(line->back()) != kLf)) {
      r.skip_lf = true;
      return {};
    }
    // Tested after the CR, so a line of exactly 32767 bytes can still end normally.
    if (line->size() >= kMaxTextLine) return {kOutOfStringSpace, r.file, {}};
    line->push_back(static_cast<char>(c));
  }
}

// `bytes` includes the NULs: "A", NUL, "B", NUL gives 2 * 3 >= 4. The first test keeps an empty
// file, 0 >= 0, from counting.
bool looks_like_utf16(const TextLineReader& r) { return r.nuls > 0 && r.nuls * 3 >= r.bytes; }

ByteOrderMark take_byte_order_mark(std::string* first_line) {
  // UTF-16 low byte first (what PowerShell 5.1's ">" writes), high byte
  // first, and UTF-8.
  for (const std::string_view mark : {std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")})
    if (first_line->starts_with(mark)) {
      first_line->erase(0, mark.size());
      return ByteOrderMark::kUtf16;
    }
  if (first_line->starts_with("\xEF\xBB\xBF")) {
    first_line->erase(0, 3);
    return ByteOrderMark::kUtf8;
  }
  return ByteOrderMark::kNone;
}

}  // namespace pelko
