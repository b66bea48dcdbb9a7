#include "squeeze/text_reader.h"

#include <algorithm>
#include <cstring>

namespace pelko {
namespace {

constexpr std::size_t kSmallFill = 16 * 1024;
constexpr std::size_t kLargeFill = 1024 * 1024;
// A text that starts this close behind the window counts as read in order.
constexpr std::uint64_t kInOrderGap = 64 * 1024;

std::uint64_t window_end(const TextWindow& w) { return w.start + w.bytes.size(); }

// Fills the window from `offset` on with at least `at_least` bytes when the
// file has them.
int fill(File& file, TextWindow& w, std::uint64_t offset, std::size_t at_least) {
  const bool in_order = !w.bytes.empty() && offset >= w.start && offset <= window_end(w) + kInOrderGap;
  w.next_fill = in_order ? std::min(std::max(w.next_fill * 2, kSmallFill), kLargeFill) : kSmallFill;
  const std::size_t size = std::max(w.next_fill, at_least);
  w.bytes.resize(size);
  std::size_t got = 0;
  int error = read_at(file, offset, w.bytes.data(), size, &got);
  if (error != 0) {
    w.bytes.clear();
    return error;
  }
  w.bytes.resize(got);
  w.start = offset;
  w.reaches_end = got < size;
  w.found = false;
  return 0;
}

// Finds the text at `offset` in the window: *length bytes up to and
// including the NUL, or up to the end of the file. False when the window
// does not hold the whole text.
bool find_in_window(TextWindow& w, std::uint64_t offset, std::size_t* from, std::size_t* length) {
  if (offset < w.start || offset > window_end(w)) return false;
  *from = static_cast<std::size_t>(offset - w.start);
  if (w.found && w.found_offset == offset) {
    *length = w.found_length;
    return true;
  }
  const char* begin = w.bytes.data() + *from;
  const std::size_t left = w.bytes.size() - *from;
  if (const void* nul = left > 0 ? std::memchr(begin, 0, left) : nullptr) {
    *length = static_cast<std::size_t>(static_cast<const char*>(nul) - begin) + 1;
  } else {
    *length = left;
    if (!w.reaches_end) return false;
  }
  w.found = true;
  w.found_offset = offset;
  w.found_length = *length;
  return true;
}

}  // namespace

int count_text(File& file, TextWindow& w, std::uint64_t offset, std::uint64_t* size) {
  std::size_t from = 0, length = 0;
  if (!find_in_window(w, offset, &from, &length)) {
    if (int error = fill(file, w, offset, 0); error != 0) return error;
    // A text longer than the window is counted on in further fills.
    std::uint64_t counted = 0;
    while (!find_in_window(w, offset + counted, &from, &length)) {
      counted += length;
      if (int error = fill(file, w, offset + counted, kLargeFill); error != 0) return error;
    }
    *size = counted + length;
    return 0;
  }
  *size = length;
  return 0;
}

int read_text(File& file, TextWindow& w, std::uint64_t offset, std::size_t limit, std::string_view* text) {
  std::size_t from = 0, length = 0;
  if (!find_in_window(w, offset, &from, &length) && length < limit) {
    if (int error = fill(file, w, offset, limit); error != 0) return error;
    find_in_window(w, offset, &from, &length);
  }
  *text = std::string_view(w.bytes.data() + from, std::min(length, limit));
  return 0;
}

int read_bytes(File& file, TextWindow& w, std::uint64_t offset, std::size_t size, std::string_view* bytes) {
  const bool held = offset >= w.start && offset <= window_end(w) && (offset + size <= window_end(w) || w.reaches_end);
  if (!held || w.bytes.empty()) {
    if (int error = fill(file, w, offset, size); error != 0) return error;
  }
  const std::size_t from = static_cast<std::size_t>(offset - w.start);
  *bytes = std::string_view(w.bytes.data() + from, std::min(size, w.bytes.size() - from));
  return 0;
}

int write_through(File& file, TextWindow& w, std::uint64_t position, const char* data, std::size_t size) {
  int error = write_at(file, position, data, size);
  // Whatever reached the file, the window must not show older bytes.
  const std::uint64_t begin = std::max(position, w.start);
  const std::uint64_t end = std::min(position + size, window_end(w));
  if (begin < end) w.found = false;  // the text found last may have changed
  if (error != 0) {
    w.bytes.clear();
    w.found = false;
  } else if (begin < end) {
    std::memcpy(w.bytes.data() + (begin - w.start), data + (begin - position), static_cast<std::size_t>(end - begin));
  }
  return error;
}

}  // namespace pelko
