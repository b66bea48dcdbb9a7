#include "store/text_reader.h"

#include <algorithm>
#include <cstring>

namespace pelko {
namespace {

constexpr std::size_t kSmallFill = 16 * 1024;
// Two of these are held while a helper reads ahead.
constexpr std::size_t kLargeFill = 512 * 1024;
// A text that starts this close behind the window counts as read in order.
constexpr std::uint64_t kInOrderGap = 64 * 1024;
// Room in front of the part read ahead for the end of the window, where the
// text that straddles the two begins: a text to squeeze is never longer.
constexpr std::size_t kAheadRoom = 16 * 1024;

char* window_data(TextWindow& w) { return w.bytes.data() + w.first; }
std::size_t window_size(const TextWindow& w) { return w.bytes.size() - w.first; }
std::uint64_t window_end(const TextWindow& w) { return w.start + window_size(w); }

void empty_window(TextWindow& w) {
  forget_read_ahead(w);
  w.bytes.clear();
  w.first = 0;
  w.found = false;
}

// While the texts come in order, the part behind the window is asked ahead.
void ask_ahead(const File& file, TextWindow& w) {
  if (w.read_ahead == nullptr || !read_ahead_started(*w.read_ahead) || w.next_fill < kLargeFill || w.reaches_end ||
      !file.can_read)
    return;
  w.ahead.resize(kAheadRoom + kLargeFill);
  w.ahead_at = window_end(w);
  w.ahead_size = kLargeFill;
  ask_read_ahead(*w.read_ahead, file, w.ahead_at, w.ahead.data() + kAheadRoom, kLargeFill);
  w.ahead_asked = true;
}

// Takes the part read ahead as the window from `offset` on, the end of the
// window before it moved into the room in front; or, for an offset in the
// part read ahead, that part alone. False when that part is not what the
// fill needs: it is forgotten then.
bool take_ahead(File& file, TextWindow& w, std::uint64_t offset, std::size_t at_least, Status* taken) {
  if (!w.ahead_asked) return false;
  const bool behind_window = offset >= w.start && offset <= w.ahead_at && w.ahead_at - offset <= kAheadRoom;
  const bool fits = w.ahead_at == window_end(w) && (behind_window || offset > w.ahead_at) &&
                    offset + at_least <= w.ahead_at + w.ahead_size;
  if (!fits) {
    forget_read_ahead(w);
    return false;
  }
  w.ahead_asked = false;
  std::size_t got = 0;
  *taken = take_read_ahead(*w.read_ahead, file, &got);
  if (!taken->ok()) {
    empty_window(w);
    return true;
  }
  const std::size_t tail = behind_window ? static_cast<std::size_t>(w.ahead_at - offset) : 0;
  std::memcpy(w.ahead.data() + kAheadRoom - tail, window_data(w) + (w.ahead_at - tail - w.start), tail);
  std::swap(w.bytes, w.ahead);
  w.bytes.resize(kAheadRoom + got);
  w.first = kAheadRoom - tail;
  w.start = w.ahead_at - tail;
  w.reaches_end = got < w.ahead_size;
  w.found = false;
  return true;
}

// Fills the window from `offset` on with at least `at_least` bytes when the
// file has them.
Status fill(File& file, TextWindow& w, std::uint64_t offset, std::size_t at_least) {
  const bool in_order = window_size(w) > 0 && offset >= w.start && offset <= window_end(w) + kInOrderGap;
  w.next_fill = in_order ? std::min(std::max(w.next_fill * 2, kSmallFill), kLargeFill) : kSmallFill;
  if (Status taken; take_ahead(file, w, offset, at_least, &taken)) {
    if (taken.ok()) ask_ahead(file, w);
    return taken;
  }
  const std::size_t size = std::max(w.next_fill, at_least);
  w.bytes.resize(size);
  w.first = 0;
  std::size_t got = 0;
  if (Status read = read_at(file, offset, w.bytes.data(), size, &got); !read.ok()) {
    empty_window(w);
    return read;
  }
  w.bytes.resize(got);
  w.start = offset;
  w.reaches_end = got < size;
  w.found = false;
  ask_ahead(file, w);
  return {};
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
  const char* begin = window_data(w) + *from;
  const std::size_t left = window_size(w) - *from;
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

void forget_read_ahead(TextWindow& w) {
  if (!w.ahead_asked) return;
  drop_read_ahead(*w.read_ahead);
  w.ahead_asked = false;
}

Status count_text(File& file, TextWindow& w, std::uint64_t offset, std::uint64_t* size) {
  if (offset > w.counted_from && offset < w.counted_end) {
    *size = w.counted_end - offset;
    return {};
  }
  std::size_t from = 0, length = 0;
  if (!find_in_window(w, offset, &from, &length)) {
    if (Status failed = fill(file, w, offset, 0); !failed.ok()) return failed;
    // A text longer than the window is counted on in further fills.
    std::uint64_t counted = 0;
    while (!find_in_window(w, offset + counted, &from, &length)) {
      counted += length;
      if (Status failed = fill(file, w, offset + counted, kLargeFill); !failed.ok()) return failed;
    }
    *size = counted + length;
  } else {
    *size = length;
  }
  w.counted_from = offset;
  w.counted_end = offset + *size;
  return {};
}

Status read_text(File& file, TextWindow& w, std::uint64_t offset, std::size_t limit, std::string_view* text) {
  std::size_t from = 0, length = 0;
  if (!find_in_window(w, offset, &from, &length) && length < limit) {
    if (Status failed = fill(file, w, offset, limit); !failed.ok()) return failed;
    find_in_window(w, offset, &from, &length);
  }
  *text = std::string_view(window_data(w) + from, std::min(length, limit));
  return {};
}

Status read_bytes(File& file, TextWindow& w, std::uint64_t offset, std::size_t size, std::string_view* bytes) {
  const bool held = offset >= w.start && offset <= window_end(w) && (offset + size <= window_end(w) || w.reaches_end);
  if (!held || window_size(w) == 0) {
    if (Status failed = fill(file, w, offset, size); !failed.ok()) return failed;
  }
  // (Past the end of the file, the window may end before `offset`.)
  const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset - w.start, window_size(w)));
  *bytes = std::string_view(window_data(w) + from, std::min(size, window_size(w) - from));
  return {};
}

Status write_through(File& file, TextWindow& w, std::uint64_t position, const char* data, std::size_t size) {
  // A part read ahead that the write reaches is read again when needed.
  if (w.ahead_asked && position < w.ahead_at + w.ahead_size && position + size > w.ahead_at) forget_read_ahead(w);
  Status written = write_at(file, position, data, size);
  // Whatever reached the file, the window must not show older bytes.
  const std::uint64_t begin = std::max(position, w.start);
  const std::uint64_t end = std::min(position + size, window_end(w));
  if (begin < end) w.found = false;  // the text found last may have changed
  if (position < w.counted_end && position + size > w.counted_from) w.counted_from = w.counted_end = 0;
  if (!written.ok()) {
    empty_window(w);
  } else if (begin < end) {
    std::memcpy(window_data(w) + (begin - w.start), data + (begin - position), static_cast<std::size_t>(end - begin));
  }
  return written;
}

}  // namespace pelko
