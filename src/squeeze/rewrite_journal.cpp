#include "squeeze/rewrite_journal.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "squeeze/header_record.h"
#include "squeeze/text_rewrite.h"

namespace pelko {
namespace {

constexpr std::string_view kMagic = "PELKOJN6";
// Earlier versions' journals, read as they were written: one group at the
// file's start, whose head ends before the slot size; and slots whose heads
// end before the head's check sum.
constexpr std::string_view kOneSlotMagic = "PELKOJN4";
constexpr std::size_t kOneSlotHeadSize = 32;
constexpr std::string_view kUnsummedMagic = "PELKOJN5";
constexpr std::size_t kUnsummedHeadSize = 40;
constexpr std::string_view kCommitMark = "COMMITTD";
constexpr std::size_t kHeadSize = 48;
constexpr std::size_t kBodySizeAt = 8;
constexpr std::size_t kCheckSumAt = 16;
constexpr std::size_t kNumberAt = 24;
constexpr std::size_t kSlotSizeAt = 32;
constexpr std::size_t kHeadSumAt = 40;  // of the head's bytes behind the magic, up to it
constexpr std::size_t kCommitSize = 16;
constexpr std::size_t kLogLengthAt = kHeadSize + 4 * 8;
constexpr std::size_t kBannerDistanceAt = kLogLengthAt + 8;
constexpr std::size_t kBannerSumAt = kLogLengthAt + 16;
constexpr std::size_t kMessageCountAt = 7 * 8;  // in the body (5 * 8 in earlier versions')
// In the place of a message's number of kept runs: its new extent follows
// its old one, written out (an undo's, which no kept runs can make).
constexpr std::uint32_t kWrittenOut = 0xFFFFFFFF;

// No group the system writes is larger; a larger size is damage, and is
// never read.
constexpr std::uint64_t kLargestBody = 64ull << 20;
constexpr std::uint32_t kLargestExtent = 1u << 20;

// Takes one message's record from `in` into *m, its views into what `in`
// reads. False when its sizes cannot be a message's.
bool take_message(ByteCursor& in, JournalMessage* m) {
  m->text_offset = in.fixed64();
  const std::uint32_t extent_size = in.fixed32(), entry_size = in.fixed32();
  const std::uint32_t run_count = in.fixed32();
  // No text lies where a text offset cannot reach.
  if (extent_size == 0 || extent_size > kLargestExtent || m->text_offset >= kFirstBadTextOffset) return false;
  m->entry = in.take(entry_size);
  if (run_count == kWrittenOut) {
    m->old_extent = in.take(extent_size);
    m->written_out = in.take(extent_size);
  } else {
    m->run_count = run_count;
    const std::string_view runs = in.take(static_cast<std::uint64_t>(kKeptRunSize) * m->run_count);
    m->runs = runs.data();
    m->old_extent = in.take(extent_size);
  }
  return !in.failed;
}

}  // namespace

// Eight bytes at a time in four lanes (FNV-1a's multiplier on words), so
// that it costs little beside the write itself.
std::uint64_t check_sum(std::string_view bytes) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t lane[4] = {14695981039346656037ull, 1, 2, 3};
  std::size_t i = 0;
  for (; i + 32 <= bytes.size(); i += 32) {
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t word = load_fixed64(bytes.data() + i + 8 * static_cast<std::size_t>(k));
      lane[k] = (lane[k] ^ word) * kPrime;
    }
  }
  std::uint64_t h = lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7) ^ bytes.size();
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * kPrime;
  return h;
}

namespace {

// The head's own check sum: of the body's size and check sum, the group's
// number and the slots' size, which a cleared head (its magic zeros) still
// tells.
std::uint64_t head_sum(const char* head) {
  return check_sum(std::string_view(head + kBodySizeAt, kHeadSumAt - kBodySizeAt));
}

}  // namespace

void begin_group(const GroupHead& head, GroupJournal* j) {
  AlignedBytes& out = j->bytes;
  out.assign(kMagic);
  out.append(kHeadSize - kMagic.size(), '\0');  // sizes, check sum and number, in finish_group
  encode_fixed_le(out.data() + kNumberAt, head.number, 8);
  encode_fixed_le(out.data() + kSlotSizeAt, head.slot_size, 8);
  put_fixed64(&out, head.base.device);
  put_fixed64(&out, head.base.inode);
  put_fixed64(&out, head.log.device);
  put_fixed64(&out, head.log.inode);
  put_fixed64(&out, head.log_length);
  put_fixed64(&out, head.banner_distance);
  put_fixed64(&out, head.banner_sum);
  put_fixed32(&out, 0);  // the number of messages, in finish_group
  put_fixed32(&out, static_cast<std::uint32_t>(head.base_path.size()));
  out.append(head.base_path);
  j->messages = 0;
}

std::size_t add_to_group(std::uint64_t text_offset, std::string_view old_extent, const KeptRunBytes& runs,
                         std::string_view entry, GroupJournal* j) {
  AlignedBytes& out = j->bytes;
  const std::size_t record_at = out.size();
  put_fixed64(&out, text_offset);
  put_fixed32(&out, static_cast<std::uint32_t>(old_extent.size()));
  put_fixed32(&out, static_cast<std::uint32_t>(entry.size()));
  put_fixed32(&out, runs.count);
  out.append(entry);
  out.append(runs.bytes);
  out.append(old_extent);
  ++j->messages;
  return record_at;
}

std::size_t add_written_out_to_group(std::uint64_t text_offset, std::string_view old_extent,
                                     std::string_view new_extent, std::string_view entry, GroupJournal* j) {
  AlignedBytes& out = j->bytes;
  const std::size_t record_at = out.size();
  put_fixed64(&out, text_offset);
  put_fixed32(&out, static_cast<std::uint32_t>(old_extent.size()));
  put_fixed32(&out, static_cast<std::uint32_t>(entry.size()));
  put_fixed32(&out, kWrittenOut);
  out.append(entry);
  out.append(old_extent);
  out.append(new_extent);
  ++j->messages;
  return record_at;
}

bool message_record_at(std::string_view bytes, std::size_t at, JournalMessage* m, std::size_t* end) {
  if (at > bytes.size()) return false;
  ByteCursor in{bytes.substr(at)};
  *m = {};
  std::string new_extent;
  if (!take_message(in, m) || !new_extent_of(*m, &new_extent)) return false;
  *end = at + in.at;
  return true;
}

JournalMessage message_in_group(const GroupJournal& j, std::size_t record_at) {
  ByteCursor in{std::string_view(j.bytes).substr(record_at)};
  JournalMessage m;
  (void)take_message(in, &m);  // the group's own record, as add_to_group wrote it
  return m;
}

void finish_group(GroupJournal* j) {
  AlignedBytes& out = j->bytes;
  encode_fixed_le(out.data() + kHeadSize + kMessageCountAt, j->messages, 4);
  const std::string_view body = std::string_view(out).substr(kHeadSize);
  encode_fixed_le(out.data() + kBodySizeAt, body.size(), 8);
  encode_fixed_le(out.data() + kCheckSumAt, check_sum(body), 8);
  encode_fixed_le(out.data() + kHeadSumAt, head_sum(out.data()), 8);
}

std::string commit_mark(const GroupJournal& group) {
  return std::string(group.bytes.data() + kNumberAt, 8) + std::string(kCommitMark);
}

void set_log_place(std::uint64_t log_length, std::uint64_t banner_distance, std::uint64_t banner_sum,
                   GroupJournal* group) {
  encode_fixed_le(group->bytes.data() + kLogLengthAt, log_length, 8);
  encode_fixed_le(group->bytes.data() + kBannerDistanceAt, banner_distance, 8);
  encode_fixed_le(group->bytes.data() + kBannerSumAt, banner_sum, 8);
}

std::uint64_t slot_size_of(const GroupJournal& group) { return decode_fixed64(group.bytes.data() + kSlotSizeAt); }

// The magic alone: a head whose first byte is zero is a cleared group's,
// and the rest of the head still tells the slots' size and the group's
// number (a whole group older than it is on the disk as well).
JournalMarks journal_marks(const GroupJournal& group, std::uint64_t at) {
  return {at, at + kMagic.size(), at + group.bytes.size(), at + group.bytes.size() + kCommitSize};
}

namespace {

// How a slot's head is laid out: this version's, whose own check sum covers
// what a cleared head still tells, or an earlier one's, read as it was
// written.
struct HeadLayout {
  std::string_view magic;
  std::size_t size;
  bool summed;
};
constexpr HeadLayout kSummedHead{kMagic, kHeadSize, true};
constexpr HeadLayout kUnsummedHead{kUnsummedMagic, kUnsummedHeadSize, false};

// One slot of the journal as read: what it holds and, for a whole group,
// its body.
struct Slot {
  JournalContents contents = JournalContents::kEmpty;
  std::uint64_t number = 0;  // a whole group's, or a cleared one's (then `cleared`)
  bool cleared = false;
  std::uint64_t slot_size = 0;  // as the head tells it (the first slot's)
  std::string body;
  bool own_magic = false;     // the layout's magic begins its head
  bool other_magic = false;   // the other layout's does
  bool zero_magic = false;    // its head begins with a zero byte
  bool banner_place = false;  // its body tells where the run's banner lies (this version's)
};

bool is_slot_size(std::uint64_t size) {
  return size >= kHeadSize + kCommitSize && size % kSectorSize == 0 && size <= kLargestBody;
}

// The bytes [at, at + size) of the journal file, as far as it reaches.
std::string_view bytes_at(std::string_view file, std::uint64_t at, std::uint64_t size) {
  if (at >= file.size()) return {};
  return file.substr(static_cast<std::size_t>(at),
                     static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size() - at)));
}

// Whether [from, end) of the journal holds a commit mark of any group (the
// number before it one a run can reach): a slot that holds one was
// committed, whatever became of its head.
bool holds_a_commit_mark(std::string_view file, std::uint64_t from, std::uint64_t end) {
  const std::string_view slot = bytes_at(file, from, end > from ? end - from : 0);
  for (std::size_t i = slot.find(kCommitMark, 8); i != std::string_view::npos; i = slot.find(kCommitMark, i + 1)) {
    const std::uint64_t number = decode_fixed64(slot.data() + i - 8);
    if (number != 0 && number < (1ull << 32)) return true;
  }
  return false;
}

// Whether the first `size` bytes of a head are all zeros.
bool all_zeros(const char* head, std::size_t size) {
  return std::all_of(head, head + size, [](char c) { return c == '\0'; });
}

// A head whose magic begins with a zero byte: a group's marks cleared once
// it was on the disk, or being cleared (the magic lies in one sector, which
// a power cut leaves old or new as a whole; a write that failed half done
// leaves its first bytes new); or, all zeros, a slot whose first write was
// cut before its head reached the disk. `search_end` bounds the slot.
void read_cleared_head(std::string_view file, const char* head, std::size_t got, std::uint64_t at,
                       std::uint64_t search_end, std::uint64_t slot_size, const HeadLayout& layout, Slot* s) {
  s->zero_magic = true;
  const std::uint64_t size = decode_fixed64(head + kSlotSizeAt);
  const bool sizes_fit = got == layout.size && decode_fixed64(head + kBodySizeAt) != 0 && is_slot_size(size) &&
                         (at == 0 || size == slot_size);
  if (!layout.summed) {  // an earlier version's: nothing covers its head
    if (sizes_fit) {
      if (at == 0) s->slot_size = size;
      s->cleared = true;
      s->number = decode_fixed64(head + kNumberAt);
    }
    return;
  }
  if (all_zeros(head, got)) {
    // Never committed, unless its commit mark is there: then the head was
    // on the disk before it, and these zeros are damage.
    s->contents = holds_a_commit_mark(file, at, search_end) ? JournalContents::kDamaged : JournalContents::kCut;
    return;
  }
  // The magic cleared from its start on, the head's own sum whole.
  std::size_t cleared = 0;
  while (cleared < kMagic.size() && head[cleared] == '\0') ++cleared;
  const bool magic_cleared = std::memcmp(head + cleared, kMagic.data() + cleared, kMagic.size() - cleared) == 0;
  if (!magic_cleared || !sizes_fit || decode_fixed64(head + kHeadSumAt) != head_sum(head)) {
    s->contents = JournalContents::kDamaged;
    return;
  }
  if (at == 0) s->slot_size = size;
  s->cleared = true;
  s->number = decode_fixed64(head + kNumberAt);
}

// Reads the group whose head lies at `at`, its bytes below `end` (the
// file's end, or the next slot's place); `slot_size` is the slots' size,
// or 0 for the first slot, whose head tells it. The first slot may hold an
// earlier version's group of one slot.
void read_slot(std::string_view file, std::uint64_t at, std::uint64_t slot_size, const HeadLayout& layout, Slot* s) {
  std::uint64_t end = file.size();
  const bool first = at == 0;
  *s = {};
  if (end <= at) return;
  // Where the slot ends: the last slot (and a first one whose size is not
  // known yet) reaches the file's end.
  const bool last_slot = first || at == (kJournalSlots - 1) * slot_size;
  const std::uint64_t slot_end = last_slot ? end : std::min(end, at + slot_size);
  char head[kHeadSize] = {};
  const std::string_view head_bytes = bytes_at(file, at, layout.size);
  const std::size_t got = head_bytes.size();
  std::copy(head_bytes.begin(), head_bytes.end(), head);
  if (got == 0) return;
  if (head[0] == '\0') return read_cleared_head(file, head, got, at, slot_end, slot_size, layout, s);
  const bool one_slot =
      first && got >= kOneSlotMagic.size() && std::memcmp(head, kOneSlotMagic.data(), kOneSlotMagic.size()) == 0;
  const HeadLayout& other = layout.summed ? kUnsummedHead : kSummedHead;
  const std::size_t magic_got = std::min(got, kMagic.size());
  s->own_magic = one_slot || std::memcmp(head, layout.magic.data(), magic_got) == 0;
  s->other_magic = !one_slot && std::memcmp(head, other.magic.data(), magic_got) == 0;
  const std::size_t head_size = one_slot ? kOneSlotHeadSize : layout.size;
  // Any other head is a group's, whole: one that is not is damage.
  s->contents = JournalContents::kDamaged;
  if (!s->own_magic) return;
  if (got < head_size) {
    s->contents = JournalContents::kCut;
    return;
  }
  if (layout.summed && !one_slot && decode_fixed64(head + kHeadSumAt) != head_sum(head)) {
    // A head whose write was cut half done, unless the slot was committed.
    if (!holds_a_commit_mark(file, at, slot_end)) s->contents = JournalContents::kCut;
    return;
  }
  const std::uint64_t body_size = decode_fixed64(head + kBodySizeAt);
  if (body_size > kLargestBody) return;
  const std::uint64_t size = one_slot ? 0 : decode_fixed64(head + kSlotSizeAt);
  if (first) {
    if (size != 0 && !is_slot_size(size)) return;
    s->slot_size = size;
  } else if (size != slot_size) {
    return;
  }
  // Every slot but the last holds a group of at most the slot's size.
  const bool last = size == 0 || at == (kJournalSlots - 1) * size;
  if (!last) {
    if (head_size + body_size + kCommitSize > size) return;
    end = std::min(end, at + size);
  }
  const std::uint64_t from = at + head_size;
  const std::string_view rest = bytes_at(file, from, end - from);
  const std::string_view body =
      rest.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), body_size + kCommitSize)));
  // The commit mark is flushed after the rest: a group without it never
  // reached MSG.BBS. The mark of another group (the bytes of an earlier one
  // written over in place) is no mark of this one.
  const std::string mark = std::string(head + kNumberAt, 8) + std::string(kCommitMark);
  const bool marked =
      body.size() == body_size + kCommitSize && body.substr(static_cast<std::size_t>(body_size)) == mark;
  const bool body_whole = body.size() >= body_size && check_sum(body.substr(0, static_cast<std::size_t>(body_size))) ==
                                                          decode_fixed64(head + kCheckSumAt);
  if (!body_whole) {
    // Cut while it was written, unless its mark is there, where it belongs or
    // (its body size damaged) somewhere else in the slot.
    if (!marked && rest.find(mark) == std::string_view::npos) s->contents = JournalContents::kCut;
    return;
  }
  // A whole body serves to put its group back whatever became of its mark:
  // where the rewrites never began, putting back finds every message old.
  s->body.assign(body.substr(0, static_cast<std::size_t>(body_size)));
  s->banner_place = layout.summed && !one_slot;
  s->number = decode_fixed64(head + kNumberAt);
  s->contents = marked ? JournalContents::kGroup : JournalContents::kUnmarked;
}

// Reads the journal's slots (the first one's head tells their size).
void read_slots(std::string_view file, const HeadLayout& layout, Slot (&slots)[kJournalSlots]) {
  std::fill(std::begin(slots), std::end(slots), Slot{});
  read_slot(file, 0, 0, layout, &slots[0]);
  const std::uint64_t slot_size = slots[0].contents == JournalContents::kDamaged ? 0 : slots[0].slot_size;
  for (int i = 1; i < kJournalSlots && slot_size != 0; ++i)
    read_slot(file, i * slot_size, slot_size, layout, &slots[i]);
}

bool is_whole(const Slot& s) {
  return s.contents == JournalContents::kGroup || s.contents == JournalContents::kUnmarked;
}

// Takes a whole body's head fields into *head and its messages onto
// *messages. False when its sizes do not add up.
bool take_body(std::string_view body, bool banner_place, GroupHead* head, std::vector<JournalMessage>* messages) {
  ByteCursor in{body};
  head->base.device = in.fixed64();
  head->base.inode = in.fixed64();
  head->log.device = in.fixed64();
  head->log.inode = in.fixed64();
  head->log_length = in.fixed64();
  if (banner_place) {
    head->banner_distance = in.fixed64();
    head->banner_sum = in.fixed64();
  }
  const std::uint32_t count = in.fixed32();
  head->base_path = in.take(in.fixed32());
  for (std::uint32_t i = 0; i < count && !in.failed; ++i) {
    JournalMessage m;
    if (!take_message(in, &m)) return false;
    std::string new_extent;
    if (!in.failed && !new_extent_of(m, &new_extent)) return false;
    messages->push_back(m);
  }
  return !in.failed && in.at == body.size();
}

}  // namespace

void parse_journal(std::string_view file, std::string* bytes, JournalContents* contents, JournalGroup* group) {
  *contents = JournalContents::kEmpty;
  if (file.empty()) return;
  Slot slots[kJournalSlots];
  read_slots(file, kSummedHead, slots);
  // An earlier version's journal of three slots, read as it was written
  // when one of its heads is there.
  if (slots[0].other_magic || (slots[0].contents == JournalContents::kDamaged && slots[0].zero_magic)) {
    Slot earlier[kJournalSlots];
    read_slots(file, kUnsummedHead, earlier);
    if (std::any_of(std::begin(earlier), std::end(earlier), [](const Slot& s) { return s.own_magic; }))
      std::move(std::begin(earlier), std::end(earlier), std::begin(slots));
  }
  // A group is cleared only once it is on the disk, and with it every
  // group before it (each group's closing flushes follow the last one's): a
  // whole group older than a cleared one is one whose clearing a power cut
  // lost, on the disk as well.
  std::uint64_t last_cleared = 0;
  for (const Slot& slot : slots)
    if (slot.cleared) last_cleared = std::max(last_cleared, slot.number);
  std::vector<Slot*> whole;
  bool cut = false;
  for (Slot& slot : slots) {
    if (slot.contents == JournalContents::kDamaged) {
      *contents = JournalContents::kDamaged;
      return;
    }
    if (is_whole(slot) && slot.number > last_cleared) whole.push_back(&slot);
    cut = cut || slot.contents == JournalContents::kCut;
  }
  if (whole.empty()) {
    *contents = cut ? JournalContents::kCut : JournalContents::kEmpty;
    return;
  }
  // Whole groups in more than one slot are the run's last ones (their
  // numbers follow one another), the older ones' rewrites perhaps not yet
  // on the disk, or their marks not yet cleared, when the newer ones were
  // committed: they are put back as one, from the oldest one's start, in
  // their order.
  std::sort(whole.begin(), whole.end(), [](const Slot* a, const Slot* b) { return a->number < b->number; });
  *contents = JournalContents::kDamaged;
  bool marked = false;
  bytes->clear();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && whole[i]->number != whole[i - 1]->number + 1) return;
    bytes->append(whole[i]->body);
    marked = marked || whole[i]->contents == JournalContents::kGroup;
  }
  GroupHead& h = group->head;
  h.number = whole.front()->number;
  group->messages.clear();
  std::size_t at = 0;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    GroupHead read;
    const std::size_t body_size = whole[i]->body.size();
    if (!take_body(std::string_view(*bytes).substr(at, body_size), whole[i]->banner_place, i == 0 ? &h : &read,
                   &group->messages))
      return;
    // One run's groups: of one base and one log.
    if (i > 0 && (!(read.base == h.base) || read.base_path != h.base_path || !(read.log == h.log) ||
                  read.log_length < h.log_length))
      return;
    at += body_size;
  }
  *contents = marked ? JournalContents::kGroup : JournalContents::kUnmarked;
}

bool new_extent_of(const JournalMessage& m, std::string* new_extent) {
  new_extent->clear();
  return append_new_extent_of(m, new_extent);
}

bool append_new_extent_of(const JournalMessage& m, std::string* extent) {
  if (!m.written_out.empty()) {
    extent->append(m.written_out);
    return true;
  }
  return append_extent_from_runs(m.runs, m.run_count, m.old_extent, extent);
}

ExtentState extent_state(const JournalMessage& m, std::string_view new_extent, std::string_view now) {
  const std::string_view old = m.old_extent;
  if (now == old) return ExtentState::kOld;
  if (now.size() != old.size() || new_extent.size() != old.size()) return ExtentState::kNeither;
  // Sector by sector of the file: a sector is new up to some point (all of
  // it, or none) and old behind it.
  for (std::uint64_t at = m.text_offset; at < m.text_offset + old.size();) {
    const std::uint64_t next = std::min((at / kSectorSize + 1) * kSectorSize, m.text_offset + old.size());
    const std::size_t from = static_cast<std::size_t>(at - m.text_offset),
                      to = static_cast<std::size_t>(next - m.text_offset);
    std::size_t first_not_new = from;
    while (first_not_new < to && now[first_not_new] == new_extent[first_not_new]) ++first_not_new;
    std::size_t last_not_old = to;  // one past it
    while (last_not_old > from && now[last_not_old - 1] == old[last_not_old - 1]) --last_not_old;
    if (last_not_old > first_not_new) return ExtentState::kNeither;
    at = next;
  }
  return ExtentState::kRewritten;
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

// What of a group's entries a log holds from some place on.
struct GroupEntries {
  std::size_t whole = 0;      // entries, whole, in the group's order
  std::size_t cut_short = 0;  // bytes of the next one, whose write was cut
  std::size_t bytes = 0;      // of the whole ones
  std::size_t taken = 0;      // entries provably the group's: the whole ones, and the cut one
};

// The group's entries, in the order they were written, each whole; then
// perhaps the one whose write was cut.
GroupEntries group_entries_in(std::string_view tail, const JournalGroup& group) {
  GroupEntries e;
  while (e.whole < group.messages.size() && holds_entry(tail, e.bytes, group.messages[e.whole].entry, &e.cut_short)) {
    e.bytes += group.messages[e.whole].entry.size();
    ++e.whole;
    e.cut_short = 0;
  }
  // A part of an entry is the group's when nothing follows it, or another
  // run's record does; anything else behind the whole entries is not
  // provably the group's and stays.
  const std::string_view after_part = tail.substr(e.bytes + e.cut_short);
  if (e.cut_short > 0 && !after_part.empty() && after_part.substr(0, kBannerStart.size()) != kBannerStart)
    e.cut_short = 0;
  e.taken = e.whole + (e.cut_short > 0 ? 1 : 0);
  return e;
}

// Whether the log's bytes at `at` begin a line whose check sum is `sum`.
bool holds_banner(std::string_view log, std::uint64_t at, std::uint64_t sum) {
  if (at >= log.size() || (at > 0 && log[static_cast<std::size_t>(at) - 1] != '\n')) return false;
  const std::size_t end = log.find('\n', static_cast<std::size_t>(at));
  if (end == std::string_view::npos) return false;
  return check_sum(log.substr(static_cast<std::size_t>(at), end + 1 - static_cast<std::size_t>(at))) == sum;
}

// Where the group's entries begin in `log`, into *start. They begin where
// the group began, unless a recovery of another base that shares the log
// has since cut entries of its own in front of them and moved the rest
// back (the run's banner is no longer where it was): then at the last
// place before it that begins a line, holds them, and has the run's own
// banner as far in front of it as the group's start had. Where none holds
// them, the group began where it says, and none of its entries is there.
// `log` is the log from byte `from` on; *whole_needed is set when the
// search must reach further back than that.
GroupEntries locate_group_entries(std::string_view log, std::uint64_t from, const JournalGroup& group,
                                  std::uint64_t* start, bool* whole_needed) {
  const std::uint64_t recorded = *start, size = from + log.size();
  if (recorded >= from && recorded < size) {
    const GroupEntries found = group_entries_in(log.substr(static_cast<std::size_t>(recorded - from)), group);
    if (found.taken > 0 || group.messages.empty()) return found;
  }
  const std::uint64_t distance = group.head.banner_distance;
  if (group.messages.empty() || recorded == 0 || distance == 0 || distance > recorded) return {};
  // The run's banner where it was: nothing before it moved, and the group's
  // entries are not in the log (an earlier run's of the same messages,
  // under a banner of the same minute, are no entries of this group).
  const std::uint64_t banner_at = recorded - distance;
  if (banner_at >= from && holds_banner(log, banner_at - from, group.head.banner_sum)) return {};
  if (from > 0) {
    *whole_needed = true;
    return {};
  }
  // Only a recovery moves what a log holds, and only towards its start.
  const std::string_view first = group.messages.front().entry;
  const std::string_view needle = first.substr(0, std::min<std::size_t>(first.size(), 16));
  const std::size_t reach = static_cast<std::size_t>(std::min<std::uint64_t>(size, recorded + first.size()));
  const std::string_view log_part = log.substr(0, reach);
  for (std::size_t p = log_part.rfind(needle, static_cast<std::size_t>(std::min<std::uint64_t>(recorded, reach)));
       p != std::string_view::npos; p = p == 0 ? std::string_view::npos : log_part.rfind(needle, p - 1)) {
    if ((p > 0 && log_part[p - 1] != '\n') || p < distance ||
        !holds_banner(log_part, p - distance, group.head.banner_sum))
      continue;
    const GroupEntries there = group_entries_in(log.substr(p), group);
    if (there.taken == 0) continue;
    *start = p;
    return there;
  }
  return {};
}

}  // namespace

MessageFate judge_message(const JournalMessage& m, std::string_view now) {
  MessageFate fate;
  fate.text_offset = m.text_offset;
  fate.entry = m.entry;
  std::string new_extent;
  (void)new_extent_of(m, &new_extent);  // parse_journal lets no record through whose runs do not fit
  const ExtentState state = extent_state(m, new_extent, now);
  fate.kind = state == ExtentState::kOld       ? MessageFate::Kind::kOld
              : state == ExtentState::kNeither ? MessageFate::Kind::kNeither
                                               : MessageFate::Kind::kPutBack;
  return fate;
}

std::uint64_t log_needed_from(const JournalGroup& group) {
  const std::uint64_t recorded = group.head.log_length, distance = group.head.banner_distance;
  // (The byte before the banner too: it shows that the banner begins a line.)
  const std::uint64_t banner_at = distance != 0 && distance <= recorded ? recorded - distance : recorded;
  return banner_at > 0 ? banner_at - 1 : 0;
}

LogCut plan_log_cut(std::string_view log, std::uint64_t from, const JournalGroup& group, GroupRecovery* recovery) {
  LogCut cut;
  cut.start = group.head.log_length;
  const GroupEntries found = locate_group_entries(log, from, group, &cut.start, &cut.whole_needed);
  if (found.taken == 0) return cut;
  const std::string_view tail = log.substr(static_cast<std::size_t>(cut.start - from));
  cut.part = found.bytes + found.cut_short;
  std::string kept;  // what of the group's part stays: the whole entries of messages left alone
  for (std::size_t i = 0; i < found.taken; ++i) {
    if (recovery->messages[i].kind == MessageFate::Kind::kNeither) {  // left alone: it keeps its entry
      kept += group.messages[i].entry;
      ++recovery->entries_kept;
    } else {
      ++recovery->entries_cut;
    }
  }
  cut.kept = kept.size();
  cut.rest = kept + std::string(tail.substr(cut.part));
  recovery->other_bytes_kept = tail.size() - cut.part;
  cut.changes = cut.rest != tail;
  if (!cut.changes) recovery->entries_cut = recovery->entries_kept = 0;
  return cut;
}

}  // namespace pelko
