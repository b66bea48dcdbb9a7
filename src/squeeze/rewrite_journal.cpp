#include "squeeze/rewrite_journal.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace pelko {
namespace {

constexpr std::string_view kMagic = "PELKOJN2";
constexpr std::string_view kCommitMark = "COMMITTD";
constexpr std::size_t kHeadSize = 32;
constexpr std::size_t kBodySizeAt = 8;
constexpr std::size_t kCheckSumAt = 16;
constexpr std::size_t kNumberAt = 24;
constexpr std::size_t kTrailerSize = 16;
constexpr std::size_t kFixedBodySize = 7 * 8 + 2 * 4;

// No record the system writes is larger: a text is at most 10,000 bytes, a
// host path at most 4,096 and a log entry a few hundred. A larger size is
// damage, and is never read.
constexpr std::uint64_t kLargestExtent = 1 << 20;
constexpr std::uint64_t kLargestPath = 1 << 16;
constexpr std::uint64_t kLargestEntry = 1 << 16;
constexpr std::uint64_t kLargestBody = kFixedBodySize + kLargestPath + kLargestEntry + 2 * kLargestExtent;

// A check sum that tells a whole record from a damaged one: eight bytes at a
// time in four lanes (FNV-1a's multiplier on words), so that it costs little
// beside the write itself.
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

// Decodes a body that checked out; false when its sizes do not add up.
bool decode_body(std::string_view body, JournalRecord* r) {
  if (body.size() < kFixedBodySize) return false;
  const char* p = body.data();
  r->base = {decode_fixed64(p), decode_fixed64(p + 8)};
  r->log = {decode_fixed64(p + 16), decode_fixed64(p + 24)};
  r->text_offset = decode_fixed64(p + 32);
  const std::uint64_t extent_size = decode_fixed64(p + 40);
  r->log_position = decode_fixed64(p + 48);
  const std::uint64_t path_size = decode_fixed32(p + 56), entry_size = decode_fixed32(p + 60);
  if (extent_size == 0 || extent_size > kLargestExtent || path_size > kLargestPath || entry_size > kLargestEntry ||
      body.size() != kFixedBodySize + path_size + entry_size + 2 * extent_size)
    return false;
  std::string_view rest = body.substr(kFixedBodySize);
  r->base_path = rest.substr(0, path_size);
  r->log_entry = rest.substr(path_size, entry_size);
  r->old_extent = rest.substr(path_size + entry_size, extent_size);
  r->new_extent = rest.substr(path_size + entry_size + extent_size, extent_size);
  return true;
}

// Whether the log holds `entry` at `position`; a nonempty part of it that
// runs to the log's end is a fragment.
int find_entry(const JournalRecord& record, const LogView& log, bool* there, bool* fragment) {
  *there = *fragment = false;
  if (log.file == nullptr || !log.file->can_read || !(log.identity == record.log) || record.log_entry.empty()) return 0;
  std::string found(record.log_entry.size(), '\0');
  std::size_t got = 0;
  if (int error = read_at(*log.file, record.log_position, found.data(), found.size(), &got); error != 0) return error;
  const bool prefix = record.log_entry.substr(0, got) == std::string_view(found).substr(0, got);
  *there = prefix && got == found.size();
  *fragment = prefix && got > 0 && got < found.size();  // a short read: the log ends there
  return 0;
}

}  // namespace

void compose_journal_record(const JournalRecord& r, std::string* bytes) {
  std::string& out = *bytes;
  out.assign(kMagic);
  out.append(kHeadSize - kMagic.size(), '\0');  // sizes, check sum and commit mark, below
  put_fixed64(&out, r.base.device);
  put_fixed64(&out, r.base.inode);
  put_fixed64(&out, r.log.device);
  put_fixed64(&out, r.log.inode);
  put_fixed64(&out, r.text_offset);
  put_fixed64(&out, r.old_extent.size());
  put_fixed64(&out, r.log_position);
  put_fixed32(&out, static_cast<std::uint32_t>(r.base_path.size()));
  put_fixed32(&out, static_cast<std::uint32_t>(r.log_entry.size()));
  out.append(r.base_path);
  out.append(r.log_entry);
  out.append(r.old_extent);
  out.append(r.new_extent);
  const std::string_view body = std::string_view(out).substr(kHeadSize);
  encode_fixed_le(out.data() + kBodySizeAt, body.size(), 8);
  encode_fixed_le(out.data() + kCheckSumAt, check_sum(body), 8);
  encode_fixed_le(out.data() + kNumberAt, r.number, 8);
  put_fixed64(&out, r.number);
  out.append(kCommitMark);
}

int write_journal_record(File& journal, const JournalRecord& record, std::string* buffer) {
  compose_journal_record(record, buffer);
  return write_at(journal, 0, buffer->data(), buffer->size());
}

int read_journal_record(File& journal, std::string* bytes, JournalContents* contents, JournalRecord* record) {
  *contents = JournalContents::kEmpty;
  bytes->assign(kHeadSize, '\0');
  std::size_t got = 0;
  if (int error = read_at(journal, 0, bytes->data(), kHeadSize, &got); error != 0) return error;
  if (got == 0) return 0;
  *contents = JournalContents::kCut;
  if (got < kHeadSize) return 0;  // the first write cut inside its head
  const char* head = bytes->data();
  if (std::memcmp(head, kMagic.data(), kMagic.size()) != 0) {
    *contents = JournalContents::kDamaged;
    return 0;
  }
  const std::uint64_t body_size = decode_fixed64(head + kBodySizeAt);
  const std::uint64_t sum = decode_fixed64(head + kCheckSumAt);
  const std::uint64_t number = decode_fixed64(head + kNumberAt);
  if (body_size > kLargestBody) {
    *contents = JournalContents::kDamaged;
    return 0;
  }
  bytes->resize(kHeadSize + body_size + kTrailerSize);
  const std::size_t rest = body_size + kTrailerSize;
  if (int error = read_at(journal, kHeadSize, bytes->data() + kHeadSize, rest, &got); error != 0) return error;
  const char* trailer = bytes->data() + kHeadSize + body_size;
  if (got < rest || decode_fixed64(trailer) != number ||
      std::memcmp(trailer + 8, kCommitMark.data(), kCommitMark.size()) != 0)
    return 0;  // the write was cut before its last page
  *contents = JournalContents::kDamaged;
  const std::string_view body = std::string_view(*bytes).substr(kHeadSize, body_size);
  if (check_sum(body) != sum || !decode_body(body, record)) return 0;
  record->number = number;
  *contents = JournalContents::kRecord;
  return 0;
}

int recover_message(const JournalRecord& record, File& text, TextWindow& window, const LogView& log, bool look_only,
                    Recovery* recovery) {
  *recovery = Recovery::kChangedSince;
  const std::size_t size = record.old_extent.size();
  std::string now(size, '\0');
  std::size_t got = 0;
  if (int error = read_at(text, record.text_offset, now.data(), size, &got); error != 0) return error;
  if (got < size) return 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (now[i] != record.old_extent[i] && now[i] != record.new_extent[i]) return 0;
  }
  bool entry_there = false, fragment = false;
  if (int error = find_entry(record, log, &entry_there, &fragment); error != 0) return error;
  const std::string_view target = entry_there ? record.new_extent : record.old_extent;
  const bool rewrite = now != target;
  *recovery = rewrite || fragment ? (entry_there ? Recovery::kCompleted : Recovery::kPutBack) : Recovery::kNothing;
  if (look_only) return 0;
  // The message first: until it is old again, its entry must not go (the
  // record tells, and a run killed here finds the same state again).
  if (rewrite) {
    if (int error = write_through(text, window, record.text_offset, target.data(), target.size()); error != 0)
      return error;
  }
  if (fragment) {
    if (int error = truncate_file(*log.file, record.log_position); error != 0) return error;
    *log.position = std::min(*log.position, record.log_position);
  }
  return 0;
}

}  // namespace pelko
