// The undo archive, PELKO.UND beside MSG.BBS: for every message a run
// squeezed, what its old text has beyond its new one, so that `pelko --undo`
// can put the text back byte for byte. Each run appends to it; an undo puts
// back the last run it holds and cuts that run off.
//
// A squeeze keeps runs of the old text's lines and drops what lies between
// them: the new extent is the marker line and a CR, each kept run followed
// by a CR, then NULs to the old extent's end. So a message's record keeps
// where each kept run stood in the old text and the bytes between them (the
// dropped lines, the CRs and NUL behind the runs): about the bytes the
// squeeze removed, plus a few bytes a message. A check sum of the new extent
// tells a text that is still what the run wrote from one that the board
// changed since.
//
// Layout: records one after the other, integers low byte first. A record is
//   "PELKOUN1", its kind (4: 1 a run, 2 a group of its messages, 3 a run's
//   end), the body's size (4), the body's check sum (8), the body.
// run body:   the base's device (8) and inode (8), the size of its full host
//             path (4) and the path, the banner's date (4 and the text) and
//             time (4 and the text)
// group body: the number of messages (4); each message: its text offset (8),
//             extent size (4), the new extent's sum (8: a sum of its own, of
//             the extent's bytes up to its closing NULs and its size), the number of
//             kept runs (4), the size of the bytes between them (4), the
//             kept runs (old start, length: 4 each), the bytes between.
// A group's record is written before any of its rewrites and is on the disk
// before the group's journal lets it go (a power cut while it is appended
// leaves a cut record at the file's end, whose group the journal puts back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/aligned_bytes.h"
#include "platform/file.h"
#include "squeeze/line_table.h"
#include "squeeze/text_rewrite.h"

namespace pelko {

inline constexpr std::string_view kUndoArchiveName = "PELKO.UND";

// kRunEnd: the record that ends a run's part, appended at the run's normal
// end (no body). A run without one stopped: only behind such a run can the
// archive end in a record that a stop cut short; behind an ended run, a
// record that does not check out is damage.
enum class ArchiveRecordKind : std::uint32_t { kRun = 1, kGroup = 2, kRunEnd = 3 };

// The record that begins a run's part of the archive.
struct ArchiveRun {
  FileIdentity base;
  std::string base_path;
  std::string date_text, time_text;  // the run's banner
};

void put_run_record(const ArchiveRun& run, std::string* out);
void put_run_end_record(std::string* out);

// A group's record as it is built: begin, add each message, finish. Its
// bytes begin with `from` bytes that lie before the record in the file (the
// file's part page at its end, written again with the record), so that the
// record can be written from the start of a page of memory and of the file.
struct ArchiveGroup {
  AlignedBytes bytes;
  std::size_t from = 0;  // where the record begins in `bytes`
  std::uint32_t messages = 0;
};

// Begins the record behind `before`, the bytes that are to lie before it.
void begin_archive_group(std::string_view before, ArchiveGroup* group);

// The record of `group`, without the bytes before it.
inline std::string_view archive_group_record(const ArchiveGroup& group) {
  return std::string_view(group.bytes).substr(group.from);
}

// Adds the message at `text_offset` whose old extent is `old_extent`, whose
// kept lines are the runs `runs` of it and whose new extent is `new_extent`.
// REQUIRES: new_extent was composed of the squeeze's table whose runs are
// `runs`, over old_extent's size.
void add_to_archive_group(std::uint64_t text_offset, std::string_view old_extent, const KeptRunBytes& runs,
                          std::string_view new_extent, ArchiveGroup* group);

void finish_archive_group(ArchiveGroup* group);

// One record of the archive as read: where it lies and what it is.
struct ArchiveRecord {
  std::uint64_t at = 0;    // its first byte in the file
  std::uint64_t size = 0;  // with its head
  ArchiveRecordKind kind = ArchiveRecordKind::kRun;
  std::uint32_t messages = 0;  // a group's
};

// What a walk over the archive's records found.
struct ArchiveIndex {
  enum class State {
    kWhole,    // every record whole
    kCutEnd,   // whole records, then a part of one that a stop cut short (from cut_at on)
    kDamaged,  // a record that is none of this program's, or does not check out, before the end
  };
  State state = State::kWhole;
  std::uint64_t cut_at = 0;  // where the whole records end
  std::uint64_t size = 0;    // the file's size
  std::vector<ArchiveRecord> records;
  std::string why;               // with kDamaged: what is wrong, and where
  std::uint64_t damaged_at = 0;  // with kDamaged: the first byte of the record that is
};

// The bytes of a record's head: its magic, kind, body size and check sum.
inline constexpr std::size_t kRecordHeadSize = 24;

// A record's head as decoded.
struct RecordHead {
  bool ours = false;  // this program's magic, a kind it writes and a body size it can reach
  ArchiveRecordKind kind = ArchiveRecordKind::kRun;
  std::uint64_t body_size = 0;
  std::uint64_t check_sum = 0;
};

// Decodes the kRecordHeadSize bytes of a record's head (fewer: no record).
RecordHead decode_record_head(std::string_view head);

// Whether `body` is the whole body the head names.
bool body_checks_out(const RecordHead& head, std::string_view body);

// Whether a whole record of this program's begins anywhere in `rest` (the
// archive from a record that does not check out on) behind its first
// byte: then that record is damage, not the part of the last append that a
// power cut left.
bool whole_record_in(std::string_view rest);

[[nodiscard]] bool decode_run_record(std::string_view body, ArchiveRun* run);

// A message of a group record, as decoded (views into the body).
struct ArchivedMessage {
  std::uint64_t text_offset = 0;
  std::uint32_t extent_size = 0;
  std::uint64_t new_sum = 0;
  std::uint32_t run_count = 0;
  const char* runs = nullptr;  // run_count kept runs of 8 bytes
  std::string_view between;    // the bytes of the old text outside the kept runs
};

// Decodes a group record's messages; false when its sizes do not add up.
[[nodiscard]] bool decode_group_record(std::string_view body, std::vector<ArchivedMessage>* messages);

// The old text of `message` from its new extent as the run wrote it, into
// *old. Returns false when the record does not fit the extent.
[[nodiscard]] bool old_text_of(const ArchivedMessage& message, std::string_view new_extent, std::string* old);

// Whether a line that the squeeze dropped from `message`'s old text begins
// with `prefix`: the lines between the kept runs each begin where the old
// text begins or behind a CR.
[[nodiscard]] bool dropped_line_begins_with(const ArchivedMessage& message, std::string_view prefix);

// What a message's extent holds now.
enum class ArchivedState {
  kSqueezed,  // what the run wrote: it can be put back
  kOld,       // its old text already (put back by an undo that stopped before it cut the run off, or a
              // group that a stopped run's journal put back)
  kChanged,   // something else: the board edited, purged or moved it since
};
ArchivedState archived_state(const ArchivedMessage& message, std::string_view now);

}  // namespace pelko
