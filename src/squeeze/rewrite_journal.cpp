#include "squeeze/rewrite_journal.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace pelko {
namespace {

constexpr std::string_view kMagic = "PELKOJN3";
constexpr std::string_view kCommitMark = "COMMITTD";
constexpr std::size_t kHeadSize = 32;
constexpr std::size_t kBodySizeAt = 8;
constexpr std::size_t kCheckSumAt = 16;
constexpr std::size_t kNumberAt = 24;
constexpr std::size_t kCommitSize = 16;
constexpr std::size_t kGroupFixedSize = 5 * 8 + 2 * 4;
constexpr std::size_t kMessageFixedSize = 8 + 4 * 4;
constexpr std::size_t kPieceSize = 12;
constexpr std::uint32_t kLiteral = 0xFFFFFFFFu;

// No group the system writes is larger; a larger size is damage, and is
// never read.
constexpr std::uint64_t kLargestBody = 64ull << 20;
constexpr std::uint32_t kLargestExtent = 1u << 20;

// The page parts of an extent of `size` bytes at `offset`: their ends,
// relative to the extent.
std::vector<std::uint32_t> part_ends(std::uint64_t offset, std::uint32_t size) {
  std::vector<std::uint32_t> ends;
  std::uint64_t at = offset;
  while (at < offset + size) {
    const std::uint64_t next = std::min((at / kPageSize + 1) * kPageSize, offset + size);
    ends.push_back(static_cast<std::uint32_t>(next - offset));
    at = next;
  }
  return ends;
}

std::uint64_t page_of(std::uint64_t offset, std::uint64_t x) { return (offset + x) / kPageSize; }

void add_piece(GroupJournal* j, std::uint32_t old_start, std::uint32_t length, std::uint32_t source) {
  if (length == 0) return;
  std::vector<std::uint32_t>& p = j->pieces;
  // A literal right behind a literal, or a mapping that goes on, is one piece.
  if (!p.empty()) {
    const std::size_t last = p.size() - 3;
    const bool adjoins = p[last] + p[last + 1] == old_start;
    if (adjoins && ((source == kLiteral && p[last + 2] == kLiteral) ||
                    (source != kLiteral && p[last + 2] != kLiteral && p[last + 2] + p[last + 1] == source))) {
      p[last + 1] += length;
      return;
    }
  }
  p.insert(p.end(), {old_start, length, source});
}

// Maps old bytes [a, a + length) onto new bytes from `b` on where both lie in
// the same page of the file; the rest is kept as literal bytes.
void add_mapped(GroupJournal* j, std::uint64_t offset, std::string_view old_extent, std::uint32_t a,
                std::uint32_t length, std::uint32_t b) {
  std::uint32_t x = a;
  while (x < a + length) {
    const std::uint32_t y = x - a + b;
    const std::uint64_t next_x = (page_of(offset, x) + 1) * kPageSize - offset;
    const std::uint64_t next_y = (page_of(offset, y) + 1) * kPageSize - offset;
    const std::uint32_t run = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({next_x - x, next_y - y, static_cast<std::uint64_t>(a + length - x)}));
    if (page_of(offset, x) == page_of(offset, y)) {
      add_piece(j, x, run, y);
    } else {
      add_piece(j, x, run, kLiteral);
      j->literals.append(old_extent.substr(x, run));
    }
    x += run;
  }
}

}  // namespace

// Eight bytes at a time in four lanes (FNV-1a's
// multiplier on words), so that it costs little beside the write itself.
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

void begin_group(const GroupHead& head, GroupJournal* j) {
  std::string& out = j->bytes;
  out.assign(kMagic);
  out.append(kHeadSize - kMagic.size(), '\0');  // sizes, check sum and number, in finish_group
  encode_fixed_le(out.data() + kNumberAt, head.number, 8);
  put_fixed64(&out, head.base.device);
  put_fixed64(&out, head.base.inode);
  put_fixed64(&out, head.log.device);
  put_fixed64(&out, head.log.inode);
  put_fixed64(&out, head.log_length);
  put_fixed32(&out, 0);  // the number of messages, in finish_group
  put_fixed32(&out, static_cast<std::uint32_t>(head.base_path.size()));
  out.append(head.base_path);
  j->messages = 0;
}

void add_to_group(std::uint64_t text_offset, std::string_view old_extent, const LineTable& table,
                  std::string_view entry, GroupJournal* j) {
  const auto size = static_cast<std::uint32_t>(old_extent.size());
  j->pieces.clear();
  j->literals.clear();
  // The kept lines, behind the marker line: each with the CR that ended it
  // (the last one may have ended at the NUL, which the new text does not
  // hold where the old one had it).
  std::uint32_t covered = 0;
  std::uint32_t new_at = static_cast<std::uint32_t>(kMarkerLine.size() + 1);
  for (int i = 1; i < table.used; ++i) {
    const std::string_view line = table.slots[static_cast<std::size_t>(i)];
    const auto start = static_cast<std::uint32_t>(line.data() - old_extent.data());
    const auto length = static_cast<std::uint32_t>(line.size());
    const bool with_cr = start + length < size && old_extent[start + length] == '\r';
    if (start > covered) {  // dropped lines
      add_piece(j, covered, start - covered, kLiteral);
      j->literals.append(old_extent.substr(covered, start - covered));
    }
    add_mapped(j, text_offset, old_extent, start, length + (with_cr ? 1 : 0), new_at);
    covered = start + length + (with_cr ? 1 : 0);
    new_at += length + 1;
  }
  if (covered < size) {
    add_piece(j, covered, size - covered, kLiteral);
    j->literals.append(old_extent.substr(covered));
  }

  std::string& out = j->bytes;
  put_fixed64(&out, text_offset);
  put_fixed32(&out, size);
  put_fixed32(&out, static_cast<std::uint32_t>(entry.size()));
  put_fixed32(&out, static_cast<std::uint32_t>(j->pieces.size() / 3));
  put_fixed32(&out, static_cast<std::uint32_t>(j->literals.size()));
  out.append(entry);
  // A check sum for each page part, from one page boundary of the file to
  // the next (the walk of part_ends(), without its vector).
  for (std::uint64_t at = text_offset; at < text_offset + size;) {
    const std::uint64_t next = std::min((at / kPageSize + 1) * kPageSize, text_offset + size);
    put_fixed64(&out, check_sum(old_extent.substr(at - text_offset, next - at)));
    at = next;
  }
  for (std::uint32_t v : j->pieces) put_fixed32(&out, v);
  out.append(j->literals);
  ++j->messages;
}

void finish_group(GroupJournal* j) {
  std::string& out = j->bytes;
  encode_fixed_le(out.data() + kHeadSize + 5 * 8, j->messages, 4);
  const std::string_view body = std::string_view(out).substr(kHeadSize);
  encode_fixed_le(out.data() + kBodySizeAt, body.size(), 8);
  encode_fixed_le(out.data() + kCheckSumAt, check_sum(body), 8);
}

int write_group(File& journal, const GroupJournal& group) {
  if (int error = write_at(journal, 0, group.bytes.data(), group.bytes.size()); error != 0) return error;
  if (int error = sync_file(journal); error != 0) return error;
  char commit[kCommitSize];
  std::memcpy(commit, group.bytes.data() + kNumberAt, 8);
  std::memcpy(commit + 8, kCommitMark.data(), kCommitMark.size());
  if (int error = write_at(journal, group.bytes.size(), commit, kCommitSize); error != 0) return error;
  return sync_file(journal);
}

JournalMarks journal_marks(const GroupJournal& group) {
  return {0, kHeadSize, group.bytes.size(), group.bytes.size() + kCommitSize};
}

int reset_journal(File& journal) {
  if (int error = truncate_file(journal, 0); error != 0) return error;
  return sync_file(journal);
}

int read_journal(File& journal, std::string* bytes, JournalContents* contents, JournalGroup* group) {
  *contents = JournalContents::kEmpty;
  std::uint64_t size = 0;
  if (int error = file_size(journal, &size); error != 0) return error;
  if (size == 0) return 0;
  *contents = JournalContents::kCut;
  if (size < kHeadSize) return 0;
  char head[kHeadSize];
  std::size_t got = 0;
  if (int error = read_at(journal, 0, head, kHeadSize, &got); error != 0) return error;
  // A head of zeros is a group's marks cleared once it was on the disk (the
  // head lies in one sector, which a power cut leaves old or new as a whole).
  if (std::all_of(head, head + kHeadSize, [](char c) { return c == '\0'; })) {
    *contents = JournalContents::kEmpty;
    return 0;
  }
  // Any other head is a group's, whole: one that is not is damage.
  *contents = JournalContents::kDamaged;
  const std::uint64_t body_size = decode_fixed64(head + kBodySizeAt);
  if (std::memcmp(head, kMagic.data(), kMagic.size()) != 0 || body_size > kLargestBody) return 0;
  std::string file(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadSize + body_size + kCommitSize)) - kHeadSize, '\0');
  if (int error = read_at(journal, kHeadSize, file.data(), file.size(), &got); error != 0) return error;
  file.resize(got);
  // The commit mark is flushed after the rest: a group without it never
  // reached MSG.BBS. The mark of another group (the bytes of an earlier one
  // written over in place) is no mark of this one.
  const std::string mark = std::string(head + kNumberAt, 8) + std::string(kCommitMark);
  const bool marked = file.size() == body_size + kCommitSize && file.compare(body_size, kCommitSize, mark) == 0;
  const bool body_whole = file.size() >= body_size &&
                          check_sum(std::string_view(file).substr(0, body_size)) == decode_fixed64(head + kCheckSumAt);
  if (!body_whole) {
    // Cut while it was written, unless its mark is there, where it belongs or
    // (its body size damaged) somewhere else in the file.
    std::string rest(static_cast<std::size_t>(size - kHeadSize), '\0');
    if (int error = read_at(journal, kHeadSize, rest.data(), rest.size(), &got); error != 0) return error;
    rest.resize(got);
    if (!marked && rest.find(mark) == std::string::npos) *contents = JournalContents::kCut;
    return 0;
  }
  // A whole body serves to put its group back whatever became of its mark:
  // where the rewrites never began, putting back finds every message old.
  *bytes = file.substr(0, body_size);
  const JournalContents whole = marked ? JournalContents::kGroup : JournalContents::kUnmarked;

  // The body checks out; its sizes must add up as well.
  const std::string_view body(*bytes);
  if (body.size() < kGroupFixedSize) return 0;
  const char* p = body.data();
  GroupHead& h = group->head;
  h.number = decode_fixed64(head + kNumberAt);
  h.base = {decode_fixed64(p), decode_fixed64(p + 8)};
  h.log = {decode_fixed64(p + 16), decode_fixed64(p + 24)};
  h.log_length = decode_fixed64(p + 32);
  const std::uint32_t count = decode_fixed32(p + 40), path_size = decode_fixed32(p + 44);
  std::size_t at = kGroupFixedSize;
  if (path_size > body.size() - at) return 0;
  h.base_path = body.substr(at, path_size);
  at += path_size;
  group->messages.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (body.size() - at < kMessageFixedSize) return 0;
    JournalMessage m;
    m.text_offset = decode_fixed64(p + at);
    m.size = decode_fixed32(p + at + 8);
    const std::uint32_t entry_size = decode_fixed32(p + at + 12);
    m.piece_count = decode_fixed32(p + at + 16);
    const std::uint32_t literal_size = decode_fixed32(p + at + 20);
    at += kMessageFixedSize;
    if (m.size == 0 || m.size > kLargestExtent) return 0;
    const std::size_t parts = part_ends(m.text_offset, m.size).size();
    std::uint64_t need = entry_size;
    need += 8 * parts + kPieceSize * m.piece_count;
    need += literal_size;
    if (need > body.size() - at) return 0;
    m.entry = body.substr(at, entry_size);
    m.sums = p + at + entry_size;
    m.pieces = m.sums + 8 * parts;
    m.literals = body.substr(at + entry_size + 8 * parts + kPieceSize * m.piece_count, literal_size);
    at += need;
    group->messages.push_back(m);
  }
  if (at != body.size()) return 0;
  *contents = whole;
  return 0;
}

bool rebuild_old_extent(const JournalMessage& m, std::string_view now, std::string* old_extent) {
  if (now.size() != m.size) return false;
  // The old extent as it would be if every page part were new: literals from
  // the journal, the rest from the new text in the same page.
  std::string& rebuilt = *old_extent;
  rebuilt.assign(m.size, '\0');
  std::size_t literal = 0;
  std::uint64_t covered = 0;
  for (std::uint32_t i = 0; i < m.piece_count; ++i) {
    const char* piece = m.pieces + kPieceSize * i;
    const std::uint64_t start = decode_fixed32(piece), length = decode_fixed32(piece + 4),
                        source = decode_fixed32(piece + 8);
    if (start != covered || length > m.size - start) return false;
    if (source == kLiteral) {
      if (length > m.literals.size() - literal) return false;
      std::memcpy(rebuilt.data() + start, m.literals.data() + literal, length);
      literal += length;
    } else {
      if (source > m.size || length > m.size - source) return false;
      std::memcpy(rebuilt.data() + start, now.data() + source, length);
    }
    covered = start + length;
  }
  if (covered != m.size || literal != m.literals.size()) return false;
  // Each page part: as it is now if that is the old part, else as rebuilt,
  // which must then be the old part.
  std::uint32_t part_start = 0, part = 0;
  for (std::uint32_t end : part_ends(m.text_offset, m.size)) {
    const std::uint64_t sum = decode_fixed64(m.sums + 8 * part++);
    const std::string_view as_now = now.substr(part_start, end - part_start);
    if (check_sum(as_now) == sum) {
      std::memcpy(rebuilt.data() + part_start, as_now.data(), as_now.size());
    } else if (check_sum(std::string_view(rebuilt).substr(part_start, end - part_start)) != sum) {
      return false;
    }
    part_start = end;
  }
  return true;
}

namespace {

// Whether `tail` holds `entry` from `at` on, each byte its own or NUL (where
// a power cut left the file longer than what reached it); *matched gets how
// many bytes of it the tail holds so.
bool holds_entry(std::string_view tail, std::size_t at, std::string_view entry, std::size_t* matched) {
  std::size_t k = 0;
  while (k < entry.size() && at + k < tail.size() && (tail[at + k] == entry[k] || tail[at + k] == '\0')) ++k;
  *matched = k;
  return k == entry.size();
}

constexpr std::string_view kBannerStart = "PELKO v";  // how every run's record begins

}  // namespace

int put_group_back(const JournalGroup& group, File& text, TextWindow& window, const LogView& log, bool look_only,
                   GroupRecovery* recovery) {
  *recovery = {};
  std::string now, old_extent;
  for (const JournalMessage& m : group.messages) {
    MessageFate& fate = recovery->messages.emplace_back();
    fate.text_offset = m.text_offset;
    fate.entry = m.entry;
    now.assign(m.size, '\0');
    std::size_t got = 0;
    if (int error = read_at(text, m.text_offset, now.data(), m.size, &got); error != 0) return error;
    now.resize(got);
    if (!rebuild_old_extent(m, now, &old_extent)) {
      ++recovery->changed_since;
      fate.kind = MessageFate::Kind::kChangedSince;
      continue;
    }
    if (old_extent == now) continue;
    ++recovery->put_back;
    fate.kind = MessageFate::Kind::kPutBack;
    if (look_only) {
      fate.old_text = old_extent;
      continue;
    }
    if (int error = write_through(text, window, m.text_offset, old_extent.data(), old_extent.size()); error != 0)
      return error;
  }
  if (!look_only && recovery->put_back > 0) {
    if (int error = sync_file(text); error != 0) return error;
  }

  // The log: what lies behind the group's start is looked at by its text
  // (a copy of the log, put in its place since, is the same log), and only
  // what is provably the group's own entries goes.
  if (log.file == nullptr || !log.file->can_read) return 0;
  std::uint64_t size = 0;
  if (int error = file_size(*log.file, &size); error != 0) return error;
  const std::uint64_t start = group.head.log_length;
  if (size <= start) return 0;
  std::string tail(size - start, '\0');
  std::size_t got = 0;
  if (int error = read_at(*log.file, start, tail.data(), tail.size(), &got); error != 0) return error;
  tail.resize(got);
  // The group's entries, in the order they were written, each whole; then
  // perhaps the one whose write was cut.
  std::size_t ours = 0, whole = 0, cut_short = 0;
  while (whole < group.messages.size() && holds_entry(tail, ours, group.messages[whole].entry, &cut_short)) {
    ours += group.messages[whole].entry.size();
    ++whole;
    cut_short = 0;
  }
  // A part of an entry is the group's when nothing follows it, or another
  // run's record does; anything else behind the whole entries is not
  // provably the group's and stays.
  const std::string_view after_part = std::string_view(tail).substr(ours + cut_short);
  if (cut_short > 0 && !after_part.empty() && after_part.substr(0, kBannerStart.size()) != kBannerStart) cut_short = 0;
  const std::size_t taken = whole + (cut_short > 0 ? 1 : 0);
  std::string kept;  // what of the group's part stays: the whole entries of messages left alone
  for (std::size_t i = 0; i < taken; ++i) {
    if (recovery->messages[i].kind == MessageFate::Kind::kChangedSince) {  // left alone: it keeps its entry
      kept += group.messages[i].entry;
      ++recovery->entries_kept;
    } else {
      ++recovery->entries_cut;
    }
  }
  const std::string rest = kept + tail.substr(ours + cut_short);
  recovery->other_bytes_kept = tail.size() - ours - cut_short;
  if (rest == tail) {
    recovery->entries_cut = recovery->entries_kept = 0;
    return 0;
  }
  if (look_only) return 0;
  if (!rest.empty()) {
    if (int error = write_at(*log.file, start, rest.data(), rest.size()); error != 0) return error;
  }
  if (int error = truncate_file(*log.file, start + rest.size()); error != 0) return error;
  // The run's next line goes where it would have gone: behind the bytes that
  // stay (or at a Ctrl-Z among them).
  if (log.position != nullptr) {
    const std::uint64_t group_end = start + ours + cut_short, moved = ours + cut_short - kept.size();
    *log.position = *log.position >= group_end ? *log.position - moved : start + kept.size();
  }
  return sync_file(*log.file);
}

}  // namespace pelko
