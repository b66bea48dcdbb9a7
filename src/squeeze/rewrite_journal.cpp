#include "squeeze/rewrite_journal.h"

#include <cstring>

namespace pelko {
namespace {

constexpr std::string_view kMagic = "PELKOJNL";
constexpr std::size_t kHeaderSize = 32;
// No extent the system rewrites is longer; a longer record is no record.
constexpr std::uint64_t kLargestExtent = 1 << 20;

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t get_u64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// A check sum that tells a whole record from one cut short or damaged:
// eight bytes at a time in four lanes (FNV-1a's multiplier on words), so
// that it costs little beside the write itself.
std::uint64_t check_sum(std::string_view bytes) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t lane[4] = {14695981039346656037ull, 1, 2, 3};
  std::size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    for (int k = 0; k < 4; ++k) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i + 8 * static_cast<std::size_t>(k), 8);
      lane[k] = (lane[k] ^ word) * kPrime;
    }
  }
  std::uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7) ^ bytes.size();
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * kPrime;
  return h;
}

}  // namespace

void compose_journal_record(std::uint64_t offset, std::string_view old_extent, std::string_view new_extent,
                            std::string* buffer) {
  std::string& record = *buffer;
  record.assign(kMagic);
  put_u64(record, offset);
  put_u64(record, old_extent.size());
  put_u64(record, 0);  // the check sum, below
  record.append(old_extent);
  record.append(new_extent);
  const std::uint64_t sum = check_sum(std::string_view(record).substr(kHeaderSize));
  for (int i = 0; i < 8; ++i) record[24 + static_cast<std::size_t>(i)] = static_cast<char>((sum >> (8 * i)) & 0xFF);
}

int journal_rewrite(File& journal, std::uint64_t offset, std::string_view old_extent, std::string_view new_extent,
                    std::string* buffer) {
  compose_journal_record(offset, old_extent, new_extent, buffer);
  return write_at(journal, 0, buffer->data(), buffer->size());
}

int recover_rewrite(File& journal, File& text, TextWindow& window, Recovery* recovery, bool look_only) {
  *recovery = Recovery::kNothing;
  char header[kHeaderSize];
  std::size_t got = 0;
  if (int error = read_at(journal, 0, header, kHeaderSize, &got); error != 0) return error;
  if (got < kHeaderSize || std::memcmp(header, kMagic.data(), kMagic.size()) != 0) return 0;
  const std::uint64_t offset = get_u64(header + 8), size = get_u64(header + 16), sum = get_u64(header + 24);
  if (size == 0 || size > kLargestExtent) return 0;
  std::string extents(2 * size, '\0');
  if (int error = read_at(journal, kHeaderSize, extents.data(), extents.size(), &got); error != 0) return error;
  if (got < extents.size() || check_sum(extents) != sum) return 0;  // the record itself was cut short
  const std::string_view old_extent = std::string_view(extents).substr(0, size);
  const std::string_view new_extent = std::string_view(extents).substr(size);

  std::string now(size, '\0');
  if (int error = read_at(text, offset, now.data(), now.size(), &got); error != 0) return error;
  if (got < size) {
    *recovery = Recovery::kUnrecognised;
    return 0;
  }
  if (now == old_extent || now == new_extent) return 0;
  // Half written: the first bytes new, the others old. Anything else is not
  // this run's doing, and is left alone.
  std::size_t k = 0;
  while (k < size && now[k] == new_extent[k]) ++k;
  if (std::string_view(now).substr(k) != old_extent.substr(k)) {
    *recovery = Recovery::kUnrecognised;
    return 0;
  }
  *recovery = Recovery::kPutBack;
  if (look_only) return 0;
  if (int error = write_through(text, window, offset, old_extent.data(), old_extent.size()); error != 0) return error;
  return 0;
}

int clear_journal(File& journal) { return truncate_file(journal, 0); }

}  // namespace pelko
