// The rewrite journal, PELKO.JNL beside MSG.BBS. Rewrites are committed in
// groups: before any byte of a group reaches MSG.BBS, the journal holds, on
// the disk, every message of the group as it was, and the log's length at
// the group's start. A run that stops in a group (killed, the power lost, or
// a write that failed) leaves the journal, and the next run puts the whole
// group back and cuts the group's entries off the log; its pass then
// squeezes and logs those messages again.
//
// After a power cut each sector of a file is as it was or as it was last
// written, whatever the sectors beside it are; a write that failed half done
// leaves its first bytes new and the rest old. So the journal keeps each old
// extent whole (a message is put back from the journal alone, however its
// sectors were left) and the kept lines that make its new extent: a sector
// that is neither old, nor new, nor new up to a point and old behind it was
// changed by something else since, and that message is left alone.
//
// Layout, integers low byte first:
//   head:    "PELKOJN6", the body's size (8), its check sum (8), the group's
//            number (8), the size of the journal's slots (8; 0: one slot),
//            the check sum of the head's 32 bytes behind the magic (8)
//   body:    the base's device (8) and inode (8), the log's device (8) and
//            inode (8), the log's length at the group's start (8), how far
//            before it the run's banner begins (8) and the banner's check
//            sum (8) (neither in earlier versions'), the number of
//            messages (4), the base's path size (4), the base's
//            full host path; then each message: its text offset (8), extent
//            size (4), log entry size (4), the number of kept runs (4), the
//            log entry, the kept runs (old start, length: 4 each), the old
//            extent. The new extent is the marker line and a CR, each kept
//            run of the old extent followed by a CR, then NULs. A message
//            that an undo puts back has 0xFFFFFFFF for its kept runs, and
//            its new extent, written out, follows its old one.
//   commit:  the group's number (8), "COMMITTD", written and flushed after
//            the head and the body were flushed
//
// The run keeps one journal file with three slots, each of the size every
// head names (the last one as large as its group needs), and writes its
// groups into them by turns: a group's journal goes to the disk while the
// group before it is rewritten, and that one's marks are cleared once it is
// on the disk, to be flushed with the next group's journal (a slot is
// written again only after that). A group passes its limit by one text at
// most, which the slots leave room for (a reader still takes a last slot
// larger than the others, as an earlier version wrote it). Once a group is on the disk, its magic and its commit mark
// are overwritten with zeros, and a later group is written over it in place, so that no flush of the journal has to
// wait for the file system's own records of a size or an allocation that changed. Whole groups in more than one slot
// are the run's last ones (their numbers follow one another), and are put back as one. A cleared head still tells its
// group's number and the slots' size, under the head's own check sum: recovery acts on no byte that no check sum
// covers. Earlier versions' journals ("PELKOJN4", a 32-byte head, one group at the start; "PELKOJN5", a 40-byte head
// without its own check sum) are read as they were written.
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

inline constexpr std::string_view kJournalName = "PELKO.JNL";

// The unit a disk writes whole: a power cut leaves each sector of a file old
// or new (a 4 KiB page is eight of them, which may tear apart).
inline constexpr std::uint64_t kSectorSize = 512;

struct GroupHead {
  std::uint64_t number = 1;  // counts the groups of one run
  FileIdentity base;         // MSG.BBS
  std::string_view base_path;
  FileIdentity log;  // PELKO.LOG
  std::uint64_t log_length = 0;
  // The run's banner in the log: how far before the group's start it
  // begins, and its check sum (0: not known).
  std::uint64_t banner_distance = 0;
  std::uint64_t banner_sum = 0;
  std::uint64_t slot_size = 0;  // the size of the journal's slots; 0: the run keeps one
};

// A group's journal as it is built: begin, add each message, finish.
struct GroupJournal {
  AlignedBytes bytes;  // so that its whole pages can be written past the host's cache
  std::uint32_t messages = 0;
};

void begin_group(const GroupHead& head, GroupJournal* journal);

// Adds the message whose extent at `text_offset` is `old_extent` and whose
// kept lines, as the squeeze left them (their runs in `runs`), are written
// back as its new extent; `entry` is its log entry. Returns where its
// record begins in the group's bytes (see message_in_group).
// REQUIRES: `runs` were made of the squeeze's table over old_extent.
std::size_t add_to_group(std::uint64_t text_offset, std::string_view old_extent, const KeptRunBytes& runs,
                         std::string_view entry, GroupJournal* journal);

// The same for a message whose new extent is no squeeze of its old one (an
// undo puts its text back): the new extent is kept whole.
// REQUIRES: both extents have the same size.
std::size_t add_written_out_to_group(std::uint64_t text_offset, std::string_view old_extent,
                                     std::string_view new_extent, std::string_view entry, GroupJournal* journal);

void finish_group(GroupJournal* journal);

// The log's length at the group's start, known once the group before it
// has logged its messages, and where the run's banner lies before it.
void set_log_place(std::uint64_t log_length, std::uint64_t banner_distance, std::uint64_t banner_sum,
                   GroupJournal* group);

// The commit mark that follows a finished group's head and body, once they
// are on the disk.
std::string commit_mark(const GroupJournal& group);

// The journal file's slots: kJournalSlots of them, slot i at i times the
// slot size the group's head names (0: one slot).
inline constexpr int kJournalSlots = 3;
std::uint64_t slot_size_of(const GroupJournal& group);

// The bytes that make a group written at `at` a committed one: its magic
// and its commit mark. Overwritten with zeros and flushed, they leave the
// slot empty, its other bytes ready to be written over by a later group.
struct JournalMarks {
  std::uint64_t head_from, head_to, commit_from, commit_to;
};
JournalMarks journal_marks(const GroupJournal& group, std::uint64_t at);

enum class JournalContents {
  kEmpty,     // no bytes at all, or a group's marks cleared: no group is open
  kCut,       // a group whose own journal write was cut: nothing of it reached MSG.BBS
  kDamaged,   // a head that is no group's, or a committed group that does not check out
  kUnmarked,  // a whole group whose commit mark is not there: usable, its rewrites perhaps never begun
  kGroup,     // a whole, committed group
};

struct JournalMessage {
  std::uint64_t text_offset = 0;
  std::string_view entry;
  const char* runs = nullptr;  // run_count kept runs of 8 bytes
  std::uint32_t run_count = 0;
  std::string_view old_extent;
  std::string_view written_out;  // the new extent, when the journal keeps it whole
};

struct JournalGroup {
  GroupHead head;
  std::vector<JournalMessage> messages;
};

// The message whose record add_to_group (or add_written_out_to_group) began
// at `record_at`, its views into the group's bytes: the group commit takes
// each message's old extent, new extent and log entry back from it, so that
// a text is read and squeezed once. The views last while the group's bytes
// are not added to.
JournalMessage message_in_group(const GroupJournal& journal, std::size_t record_at);

// The message record that begins at `at` of a journal's bytes, into *m
// (its views into `bytes`), and where it ends into *end. False when its
// sizes cannot be a message's or its kept runs do not fit its old extent.
bool message_record_at(std::string_view bytes, std::size_t at, JournalMessage* m, std::size_t* end);

// Parses the journal file's bytes `file`: what it holds into *contents and,
// when it holds a whole group (or more, the run's last ones, taken as one
// from the oldest one's start), *group (whose views point into *bytes, the
// groups' bodies).
void parse_journal(std::string_view file, std::string* bytes, JournalContents* contents, JournalGroup* group);

// The new extent of `message` into *new_extent. Returns false when its kept
// runs do not fit its old extent (which a record that checks out never has).
bool new_extent_of(const JournalMessage& message, std::string* new_extent);
// The same appended to *extent (left as it was on false).
bool append_new_extent_of(const JournalMessage& message, std::string* extent);

// What a message's extent holds now, as a stopped run may have left it.
enum class ExtentState {
  kOld,        // its old text
  kRewritten,  // each sector old, new, or new up to a point and old behind it
  kNeither,    // something else: changed since by another program
};
ExtentState extent_state(const JournalMessage& message, std::string_view new_extent, std::string_view now);

// The check sum of the journal's records: it tells a whole record from a
// damaged one, and a text as it was planned from one that changed since.
std::uint64_t check_sum(std::string_view bytes);

// What putting a group back does with one of its messages.
struct MessageFate {
  enum class Kind { kOld, kPutBack, kNeither };
  Kind kind = Kind::kOld;
  std::uint64_t text_offset = 0;
  std::string_view entry;  // its log entry, as the journal holds it
  std::string old_text;    // with look_only, for kPutBack: the text as it would be put back
};

// What putting a group back came to.
struct GroupRecovery {
  std::vector<MessageFate> messages;   // in the group's order
  int put_back = 0;                    // messages that were not wholly old and now are (or would be)
  int neither = 0;                     // messages whose extent is neither old nor rewritten: left alone
  int entries_cut = 0;                 // entries (whole, or the one whose write was cut) that go off the log
  int entries_kept = 0;                // entries of messages left alone, which stay
  std::uint64_t other_bytes_kept = 0;  // bytes behind the group's part that are not its own: they stay
};

// What a message of a group left by a stopped run is now, its text `now`
// as MSG.BBS holds it (old_text not filled).
MessageFate judge_message(const JournalMessage& message, std::string_view now);

// What cutting a group's entries off the log comes to.
struct LogCut {
  std::uint64_t start = 0;    // where the group's part of the log begins
  std::uint64_t part = 0;     // its bytes: the whole entries, and the one whose write was cut
  std::uint64_t kept = 0;     // the bytes of it that stay: the entries of messages left alone
  std::string rest;           // what goes in place of the log from `start` on
  bool changes = false;       // whether the log changes at all
  bool whole_needed = false;  // the log from `from` on did not suffice: plan again with the whole log
};

// Where the log must be read from for plan_log_cut: the run's banner in
// front of the group's start (which tells whether anything before it moved).
std::uint64_t log_needed_from(const JournalGroup& group);

// Plans cutting the group's entries off the log, `log` its bytes from
// `from` on (log_needed_from(), or the whole log when the plan says it
// needs it), counting in *recovery what goes and what stays. Only what is provably the group's
// goes: its entries from the group's start on (or, where another base's
// recovery moved them, from where they went), in their order, each whole or
// with NULs where a power cut left the file longer than what reached it,
// and the one whose write was cut when nothing or another run's record
// follows it. A message left alone keeps its entry; whatever else the log
// holds behind them (another base's run, another program's lines) stays.
// REQUIRES: recovery->messages holds the fates of the group's messages.
LogCut plan_log_cut(std::string_view log, std::uint64_t from, const JournalGroup& group, GroupRecovery* recovery);

}  // namespace pelko
