// The rewrite journal, PELKO.JNL beside MSG.BBS. Rewrites are committed in
// groups: before any byte of a group reaches MSG.BBS, the journal holds, on
// the disk, what the next run needs to put every message of the group back
// as it was, and the log's length at the group's start. A run that stops in
// a group (killed, or the power lost) leaves the journal, and the next run
// puts the whole group back and cuts the group's entries off the log; its
// pass then squeezes and logs those messages again.
//
// What a message needs is small: a squeeze only drops lines of the header
// block and moves the rest of the text towards its start, so the old text
// is the new one but for the dropped bytes, the bytes the new text does not
// hold where the old one ends, and the bytes that moved across a page
// boundary of the file (after a power cut a page may be old while the page
// before it is new). Everything else is mapped onto the new text, page by
// page. A check sum of each old page part tells an old part from a new one,
// and proves the old part rebuilt.
//
// Layout, integers low byte first:
//   head:    "PELKOJN3", the body's size (8), its check sum (8), the group's
//            number (8)
//   body:    the base's device (8) and inode (8), the log's device (8) and
//            inode (8), the log's length at the group's start (8), the
//            number of messages (4), the base's path size (4), the base's
//            full host path; then each message: its text offset (8), extent
//            size (4), log entry size (4), piece count (4), literal size (4),
//            the log entry, a check sum (8) for each page part of the old
//            extent, the pieces (old start, length, new start or FFFFFFFF for
//            a literal: 4 each), the literal bytes
//   commit:  the group's number (8), "COMMITTD", written and flushed after
//            the head and the body were flushed
//
// The run keeps one journal file for all its groups: once a group is on the
// disk, its head and its commit mark are overwritten with zeros (and
// flushed), and the next group is written over it in place, so that no
// flush of the journal has to wait for the file system's own records of a
// size or an allocation that changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "squeeze/line_table.h"
#include "squeeze/text_reader.h"

namespace pelko {

inline constexpr std::string_view kJournalName = "PELKO.JNL";

// The file's pages, as a power cut may leave some of them old.
inline constexpr std::uint64_t kPageSize = 4096;

struct GroupHead {
  std::uint64_t number = 1;  // counts the groups of one run
  FileIdentity base;         // MSG.BBS
  std::string_view base_path;
  FileIdentity log;  // PELKO.LOG
  std::uint64_t log_length = 0;
};

// A group's journal as it is built: begin, add each message, finish.
struct GroupJournal {
  std::string bytes;
  std::uint32_t messages = 0;
  std::vector<std::uint32_t> pieces;  // reused for each message
  std::string literals;               // reused for each message
};

void begin_group(const GroupHead& head, GroupJournal* journal);

// Adds the message whose extent at `text_offset` is `old_extent` and whose
// kept lines, as the squeeze left them in `table` (views into old_extent),
// are written back as its new extent; `entry` is its log entry.
// REQUIRES: table holds the marker line and the kept lines of old_extent.
void add_to_group(std::uint64_t text_offset, std::string_view old_extent, const LineTable& table,
                  std::string_view entry, GroupJournal* journal);

void finish_group(GroupJournal* journal);

// Writes the finished group's journal over an emptied journal file (cut to
// nothing, or its marks cleared): head and body, flush, the commit mark,
// flush. Returns 0 or an error number.
[[nodiscard]] int write_group(File& journal, const GroupJournal& group);

// The bytes that make a written group a committed one: its head and its
// commit mark. Overwritten with zeros and flushed, they leave the journal
// empty, its other bytes ready to be written over by the next group.
struct JournalMarks {
  std::uint64_t head_from, head_to, commit_from, commit_to;
};
JournalMarks journal_marks(const GroupJournal& group);

// Empties the journal file on the disk (cut to nothing), once its group is
// on the disk.
[[nodiscard]] int reset_journal(File& journal);

enum class JournalContents {
  kEmpty,     // no bytes at all, or a group's marks cleared: no group is open
  kCut,       // a group whose own journal write was cut: nothing of it reached MSG.BBS
  kDamaged,   // a head that is no group's, or a committed group that does not check out
  kUnmarked,  // a whole group whose commit mark is not there: usable, its rewrites perhaps never begun
  kGroup,     // a whole, committed group
};

struct JournalMessage {
  std::uint64_t text_offset = 0;
  std::uint32_t size = 0;
  std::string_view entry;
  const char* sums = nullptr;    // a check sum (8 bytes) for each page part
  const char* pieces = nullptr;  // piece_count pieces of 12 bytes
  std::uint32_t piece_count = 0;
  std::string_view literals;
};

struct JournalGroup {
  GroupHead head;
  std::vector<JournalMessage> messages;
};

// Reads the journal into *bytes and, when it holds a whole group, *group
// (whose views point into *bytes). Returns 0 or the error number of a read.
[[nodiscard]] int read_journal(File& journal, std::string* bytes, JournalContents* contents, JournalGroup* group);

// Rebuilds the old extent of `message` from `now`, what its extent holds now
// (each page part old or new). Returns false when some part is neither: the
// base changed since.
bool rebuild_old_extent(const JournalMessage& message, std::string_view now, std::string* old_extent);

// The check sum of the journal's records: it tells a whole record from a
// damaged one, an old page part from a new one, and a text as it was planned
// from one that changed since.
std::uint64_t check_sum(std::string_view bytes);

// What putting a group back does with one of its messages.
struct MessageFate {
  enum class Kind { kOld, kPutBack, kChangedSince };
  Kind kind = Kind::kOld;
  std::uint64_t text_offset = 0;
  std::string_view entry;  // its log entry, as the journal holds it
  std::string old_text;    // with look_only, for kPutBack: the text as it would be put back
};

// What putting a group back came to.
struct GroupRecovery {
  std::vector<MessageFate> messages;   // in the group's order
  int put_back = 0;                    // messages that were not wholly old and now are (or would be)
  int changed_since = 0;               // messages whose extent is neither: left alone
  int entries_cut = 0;                 // entries (whole, or the one whose write was cut) that go off the log
  int entries_kept = 0;                // entries of messages left alone, which stay
  std::uint64_t other_bytes_kept = 0;  // bytes behind the group's part that are not its own: they stay
};

// The log as recovery sees it: nullptr when there is no log to look at.
struct LogView {
  File* file = nullptr;
  FileIdentity identity;
  std::uint64_t* position = nullptr;  // where the run's next log line goes
};

// Puts every message of `group` back as it was and cuts the group's entries
// off the log, then flushes both. Only what is provably the group's goes: its
// entries from the group's start on, in their order, each whole or with NULs
// where a power cut left the file longer than what reached it, and the one
// whose write was cut when nothing or another run's record follows it. A
// message left alone (changed since) keeps its entry; whatever else the log
// holds behind them (another base's run, another program's lines) stays.
// The log is known by its text, so a copy put in its place is the same log.
// With `look_only` nothing is written. Returns 0 or an error number.
// REQUIRES: the group belongs to the base in `text`.
[[nodiscard]] int put_group_back(const JournalGroup& group, File& text, TextWindow& window, const LogView& log,
                                 bool look_only, GroupRecovery* recovery);

}  // namespace pelko
