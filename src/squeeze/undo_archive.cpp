#include "squeeze/undo_archive.h"

#include <cstring>

#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "squeeze/rewrite_journal.h"
#include "squeeze/text_rewrite.h"

namespace pelko {
namespace {

constexpr std::string_view kMagic = "PELKOUN1";
constexpr std::size_t kHeadSize = 24;
constexpr std::size_t kKindAt = 8;
constexpr std::size_t kBodySizeAt = 12;
constexpr std::size_t kCheckSumAt = 16;
constexpr std::uint32_t kLargestBody = 64u << 20;  // no group comes near: a larger size is damage
constexpr std::uint32_t kLargestExtent = 1u << 20;

void put_text(std::string* out, std::string_view text) {
  put_fixed32(out, static_cast<std::uint32_t>(text.size()));
  out->append(text);
}

// Puts the record head in front of the body that follows it in the `size`
// bytes at `record`.
void finish_record(char* record, std::size_t size, ArchiveRecordKind kind) {
  const std::string_view body(record + kHeadSize, size - kHeadSize);
  encode_fixed_le(record + kKindAt, static_cast<std::uint32_t>(kind), 4);
  encode_fixed_le(record + kBodySizeAt, body.size(), 4);
  encode_fixed_le(record + kCheckSumAt, check_sum(body), 8);
}

void finish_record(std::string* out, ArchiveRecordKind kind) { finish_record(out->data(), out->size(), kind); }

// The check sum of a squeezed text's new extent as the archive keeps it:
// of its bytes up to the NULs that end it, and of its size, which together
// are the whole extent. Four lanes of a 64-by-64-bit multiply folded to 64
// bits take 16 bytes a multiply, twice what check_sum takes: the archive's
// own cost in a run is mostly this sum.
// The 128-bit product of a and b, as its two halves: with the compiler's
// 128-bit integers where it has them, else from 32-bit halves, to the same
// value.
struct WideProduct {
  std::uint64_t low = 0, high = 0;
};

WideProduct wide_product(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  const Wide w = static_cast<Wide>(a) * b;
  return {static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(w >> 64)};
#else
  const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + lo_hi;
  return {(middle << 32) | (lo_lo & 0xFFFFFFFFu), hi_hi + (hi_lo >> 32) + (middle >> 32)};
#endif
}

// The product's two halves folded into one by XOR.
std::uint64_t multiply_fold(std::uint64_t a, std::uint64_t b) {
  const WideProduct p = wide_product(a, b);
  return p.low ^ p.high;
}

std::uint64_t extent_sum(std::string_view extent) {
  constexpr std::uint64_t kSeed[8] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                      0x85EBCA77C2B2AE63ull, 0x27D4EB2F165667C5ull, 0xFF51AFD7ED558CCDull,
                                      0xC4CEB9FE1A85EC53ull, 0x94D049BB133111EBull};
  std::size_t size = extent.size();
  // The NULs that end it (as many as the squeeze removed, often a quarter of
  // the extent): 32 at a time, then eight, then one.
  while (size >= 32) {
    const char* at = extent.data() + size - 32;
    if ((load_fixed64(at) | load_fixed64(at + 8) | load_fixed64(at + 16) | load_fixed64(at + 24)) != 0) break;
    size -= 32;
  }
  while (size >= 8) {
    if (load_fixed64(extent.data() + size - 8) != 0) break;
    size -= 8;
  }
  while (size > 0 && extent[size - 1] == '\0') --size;
  // The four products first, then their folds: GCC 12 puts the low half of
  // a product folded at once on the stack, which took half the speed.
  std::uint64_t lane0 = kSeed[0], lane1 = kSeed[1], lane2 = kSeed[2], lane3 = kSeed[3];
  std::size_t i = 0;
  for (const char* at = extent.data(); i + 64 <= size; i += 64, at += 64) {
    const WideProduct p0 = wide_product(load_fixed64(at) ^ lane0, load_fixed64(at + 8) ^ kSeed[4]);
    const WideProduct p1 = wide_product(load_fixed64(at + 16) ^ lane1, load_fixed64(at + 24) ^ kSeed[5]);
    const WideProduct p2 = wide_product(load_fixed64(at + 32) ^ lane2, load_fixed64(at + 40) ^ kSeed[6]);
    const WideProduct p3 = wide_product(load_fixed64(at + 48) ^ lane3, load_fixed64(at + 56) ^ kSeed[7]);
    lane0 = p0.low ^ p0.high;
    lane1 = p1.low ^ p1.high;
    lane2 = p2.low ^ p2.high;
    lane3 = p3.low ^ p3.high;
  }
  std::uint64_t h = lane0 ^ (lane1 * 3) ^ (lane2 * 5) ^ (lane3 * 7);
  for (; i < size; ++i) h = multiply_fold(h ^ static_cast<unsigned char>(extent[i]), kSeed[4]);
  return multiply_fold(h ^ size, kSeed[5] ^ extent.size());
}

// Appends the head of a record, filled in by finish_record().
template <typename Bytes>
void begin_record(Bytes* out) {
  out->append(kMagic);
  out->append(kHeadSize - kMagic.size(), '\0');
}

}  // namespace

void put_run_record(const ArchiveRun& run, std::string* out) {
  std::string record;
  begin_record(&record);
  put_fixed64(&record, run.base.device);
  put_fixed64(&record, run.base.inode);
  put_text(&record, run.base_path);
  put_text(&record, run.date_text);
  put_text(&record, run.time_text);
  finish_record(&record, ArchiveRecordKind::kRun);
  out->append(record);
}

void put_run_end_record(std::string* out) {
  std::string record;
  begin_record(&record);
  finish_record(&record, ArchiveRecordKind::kRunEnd);
  out->append(record);
}

void begin_archive_group(std::string_view before, ArchiveGroup* group) {
  AlignedBytes& out = group->bytes;
  out.assign(before);
  group->from = out.size();
  begin_record(&out);
  put_fixed32(&out, 0);  // the number of messages, once they are counted
  group->messages = 0;
}

void add_to_archive_group(std::uint64_t text_offset, std::string_view old_extent, const KeptRunBytes& runs,
                          std::string_view new_extent, ArchiveGroup* group) {
  AlignedBytes& out = group->bytes;
  put_fixed64(&out, text_offset);
  put_fixed32(&out, static_cast<std::uint32_t>(old_extent.size()));
  put_fixed64(&out, extent_sum(new_extent));
  put_fixed32(&out, runs.count);
  const std::size_t between_at = out.size();
  put_fixed32(&out, 0);  // the bytes between the runs, once they are counted
  out.append(runs.bytes.data(), runs.bytes.size());
  std::uint64_t kept = 0;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < runs.count; ++i) {
    const KeptRun run = kept_run_at(runs.bytes.data(), i);
    out.append(old_extent.substr(at, run.start - at));
    at = run.start + run.length;
    kept += run.length;
  }
  out.append(old_extent.substr(at));
  encode_fixed_le(out.data() + between_at, old_extent.size() - kept, 4);
  ++group->messages;
}

void finish_archive_group(ArchiveGroup* group) {
  char* record = group->bytes.data() + group->from;
  encode_fixed_le(record + kHeadSize, group->messages, 4);
  finish_record(record, group->bytes.size() - group->from, ArchiveRecordKind::kGroup);
}

RecordHead decode_record_head(std::string_view head) {
  RecordHead h;
  if (head.size() < kRecordHeadSize) return h;
  const std::uint32_t kind = decode_fixed32(head.data() + kKindAt), size = decode_fixed32(head.data() + kBodySizeAt);
  const bool known = kind == static_cast<std::uint32_t>(ArchiveRecordKind::kRun) ||
                     kind == static_cast<std::uint32_t>(ArchiveRecordKind::kGroup) ||
                     kind == static_cast<std::uint32_t>(ArchiveRecordKind::kRunEnd);
  h.ours = head.substr(0, kMagic.size()) == kMagic && known && size <= kLargestBody;
  h.kind = static_cast<ArchiveRecordKind>(kind);
  h.body_size = size;
  h.check_sum = decode_fixed64(head.data() + kCheckSumAt);
  return h;
}

bool body_checks_out(const RecordHead& head, std::string_view body) {
  return body.size() == head.body_size && check_sum(body) == head.check_sum;
}

bool whole_record_in(std::string_view rest) {
  for (std::size_t at = rest.find(kMagic, 1); at != std::string_view::npos; at = rest.find(kMagic, at + 1)) {
    if (rest.size() - at < kHeadSize) break;
    const std::uint64_t body = decode_fixed32(rest.data() + at + kBodySizeAt);
    if (body > rest.size() - at - kHeadSize) continue;
    if (check_sum(rest.substr(at + kHeadSize, body)) == decode_fixed64(rest.data() + at + kCheckSumAt)) return true;
  }
  return false;
}

bool decode_run_record(std::string_view body, ArchiveRun* run) {
  ByteCursor in{body};
  run->base.device = in.fixed64();
  run->base.inode = in.fixed64();
  run->base_path = std::string(in.take(in.fixed32()));
  run->date_text = std::string(in.take(in.fixed32()));
  run->time_text = std::string(in.take(in.fixed32()));
  return !in.failed && in.at == body.size();
}

bool decode_group_record(std::string_view body, std::vector<ArchivedMessage>* messages) {
  ByteCursor in{body};
  messages->clear();
  const std::uint32_t count = in.fixed32();
  for (std::uint32_t i = 0; i < count && !in.failed; ++i) {
    ArchivedMessage m;
    m.text_offset = in.fixed64();
    m.extent_size = in.fixed32();
    m.new_sum = in.fixed64();
    m.run_count = in.fixed32();
    const std::uint32_t between = in.fixed32();
    if (m.extent_size == 0 || m.extent_size > kLargestExtent || between > m.extent_size) return false;
    m.runs = in.take(static_cast<std::uint64_t>(kKeptRunSize) * m.run_count).data();
    m.between = in.take(between);
    std::uint64_t kept = 0;
    for (std::uint32_t r = 0; r < m.run_count && !in.failed; ++r) kept += kept_run_at(m.runs, r).length;
    if (!in.failed && kept + between != m.extent_size) return false;
    messages->push_back(m);
  }
  return !in.failed && in.at == body.size();
}

bool old_text_of(const ArchivedMessage& m, std::string_view new_extent, std::string* old) {
  old->clear();
  if (new_extent.size() != m.extent_size) return false;
  std::size_t from = m.run_count > 0 ? kMarkerLine.size() + 1 : 0;  // in the new extent
  std::size_t between = 0;                                          // in m.between
  for (std::uint32_t i = 0; i < m.run_count; ++i) {
    const KeptRun run = kept_run_at(m.runs, i);
    const std::size_t start = run.start, length = run.length;
    if (start < old->size() || start - old->size() > m.between.size() - between || length > new_extent.size() - from)
      return false;
    const std::size_t gap = start - old->size();
    old->append(m.between.substr(between, gap));
    between += gap;
    old->append(new_extent.substr(from, length));
    from += length + 1;
  }
  old->append(m.between.substr(between));
  return old->size() == m.extent_size;
}

bool dropped_line_begins_with(const ArchivedMessage& m, std::string_view prefix) {
  if (prefix.empty()) return false;
  const std::string_view between = m.between;
  for (std::size_t at = 0; at < between.size();) {
    if (between.substr(at, prefix.size()) == prefix) return true;
    const std::size_t cr = between.find('\r', at);
    if (cr == std::string_view::npos) break;
    at = cr + 1;
  }
  return false;
}

ArchivedState archived_state(const ArchivedMessage& m, std::string_view now) {
  if (now.size() != m.extent_size) return ArchivedState::kChanged;
  if (extent_sum(now) == m.new_sum) return ArchivedState::kSqueezed;
  // Its old text: what a squeeze by the record's runs makes of it is what
  // the run wrote, and the bytes between the runs are the record's.
  std::string squeezed, old;
  if (compose_extent_from_runs(m.runs, m.run_count, now, &squeezed) && extent_sum(squeezed) == m.new_sum &&
      old_text_of(m, squeezed, &old) && old == now)
    return ArchivedState::kOld;
  return ArchivedState::kChanged;
}

}  // namespace pelko
