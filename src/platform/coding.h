// Fixed-width integers in byte strings, encoded and decoded byte by byte
// (never by laying a struct over the bytes), so that the result is the same
// on every host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pelko {

// Appends `value` as `width` bytes, low byte first (to a std::string, or to
// a string of the same kind with another allocator).
// REQUIRES: 0 <= width <= 8.
template <typename Bytes>
void put_fixed_le(Bytes* out, std::uint64_t value, int width) {
  char bytes[8];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  out->append(bytes, static_cast<std::size_t>(width));  // one append, not a growth check a byte
}

// Writes `value` as `width` bytes, low byte first, at `p`.
// REQUIRES: p has room for `width` bytes.
inline void encode_fixed_le(char* p, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The `width` bytes at `p`, low byte first.
// REQUIRES: p holds `width` bytes.
inline std::uint64_t decode_fixed_le(const char* p, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

// The `width` bytes at `p`, high byte first.
// REQUIRES: p holds `width` bytes.
inline std::uint64_t decode_fixed_be(const char* p, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

// Writes `value` as `width` bytes, high byte first, at `p`.
// REQUIRES: p has room for `width` bytes.
inline void encode_fixed_be(char* p, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
}

// The eight bytes at `p`, low byte first, read as one word: the value
// decode_fixed_le(p, 8) gives, on every host, at the cost of a load (for the
// check sums, which read every byte written).
// REQUIRES: p holds 8 bytes.
inline std::uint64_t load_fixed64(const char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, 8);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((value >> (8 * i)) & 0xFF);
    value = swapped;
  }
  return value;
}

template <typename Bytes>
void put_fixed64(Bytes* out, std::uint64_t value) {
  put_fixed_le(out, value, 8);
}
template <typename Bytes>
void put_fixed32(Bytes* out, std::uint32_t value) {
  put_fixed_le(out, value, 4);
}
inline std::uint64_t decode_fixed64(const char* p) { return decode_fixed_le(p, 8); }
inline std::uint32_t decode_fixed32(const char* p) { return static_cast<std::uint32_t>(decode_fixed_le(p, 4)); }

// Reads the fields of `body` in their order, as the put_fixed* calls wrote
// them; any field that would pass the body's end leaves the cursor failed,
// and every later read empty.
struct ByteCursor {
  std::string_view body;
  std::size_t at = 0;
  bool failed = false;

  std::string_view take(std::uint64_t size) {
    if (failed || size > body.size() - at) {
      failed = true;
      return {};
    }
    const std::string_view bytes = body.substr(at, static_cast<std::size_t>(size));
    at += static_cast<std::size_t>(size);
    return bytes;
  }
  std::uint64_t fixed64() {
    const std::string_view b = take(8);
    return failed ? 0 : decode_fixed64(b.data());
  }
  std::uint32_t fixed32() {
    const std::string_view b = take(4);
    return failed ? 0 : decode_fixed32(b.data());
  }
};

}  // namespace pelko
