// The rewrite journal, PELKO.JNL beside MSG.BBS. Before a message's extent
// is written over, the journal gets one record that says what the next run
// needs to put that message right, should this run be killed before the
// message is both rewritten and logged: the base it belongs to, the extent
// as it was and as it will be, and where in the log its entry goes and what
// that entry says.
//
// A record is written with one write over whatever the journal held. Its
// head and its trailer carry the record's number in the journal, so that a
// run killed inside that write (the system then writes only the first pages)
// leaves a record whose trailer is missing or another record's: nothing of
// its message was written yet. A record with a matching trailer whose check
// sum fails is damaged.
//
// Layout, integers low byte first:
//   head:    "PELKOJN2", the body's size (8), its check sum (8), the record's
//            number (8)
//   body:    the base's device (8) and inode (8), the log's device (8) and
//            inode (8), the text offset (8), the extent size (8), the log
//            position (8), the base's path size (4), the log entry's size (4),
//            the base's full host path, the log entry, the old extent, the new
//            extent
//   trailer: the record's number (8), "COMMITTD"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "squeeze/text_reader.h"

namespace pelko {

inline constexpr std::string_view kJournalName = "PELKO.JNL";

struct JournalRecord {
  std::uint64_t number = 1;  // counts the records of one journal file
  FileIdentity base;         // MSG.BBS
  std::string_view base_path;
  FileIdentity log;  // PELKO.LOG
  std::uint64_t text_offset = 0;
  std::uint64_t log_position = 0;  // where the message's log entry goes
  std::string_view log_entry;
  std::string_view old_extent;
  std::string_view new_extent;  // of the same size as old_extent
};

// The bytes of `record`.
void compose_journal_record(const JournalRecord& record, std::string* bytes);

// Writes `record` over whatever the journal held, in one write; `buffer` is
// reused for its bytes. Returns 0 or the error number of the write.
// REQUIRES: record.number differs from that of the record it overwrites.
[[nodiscard]] int write_journal_record(File& journal, const JournalRecord& record, std::string* buffer);

enum class JournalContents {
  kEmpty,    // no bytes at all
  kCut,      // a record whose own write was cut short: nothing of it reached MSG.BBS
  kDamaged,  // a record that claims to be whole but does not check out
  kRecord,   // a whole record
};

// Reads the journal's record into *bytes and, when it is whole, *record
// (whose views point into *bytes). Returns 0 or the error number of a read.
[[nodiscard]] int read_journal_record(File& journal, std::string* bytes, JournalContents* contents,
                                      JournalRecord* record);

// What putting a whole record's message right came to.
enum class Recovery {
  kNothing,       // the message was whole and its log entry as it should be
  kPutBack,       // the entry is not in the log: the message is (or would be made) old again
  kCompleted,     // the entry is in the log: the message is (or would be made) wholly new
  kChangedSince,  // the extent is neither old nor new byte for byte: the base changed since
};

// The log as recovery sees it: the run's log, open for reading and writing,
// and where the run's next log line goes (moved back when a fragment of the
// record's entry is cut off the log's end).
struct LogView {
  File* file = nullptr;  // nullptr: no log to look at (the message goes back to its old form)
  FileIdentity identity;
  std::uint64_t* position = nullptr;
};

// Puts the message of `record` right: wholly new when its log entry stands
// in the log at its place, wholly old otherwise (and a part of the entry at
// the log's very end is cut off). Only an extent whose every byte equals the
// old or the new byte at its place is touched. With `look_only` nothing is
// written. Returns 0 or the error number of a read or write.
// REQUIRES: the record belongs to the base in `text`.
[[nodiscard]] int recover_message(const JournalRecord& record, File& text, TextWindow& window, const LogView& log,
                                  bool look_only, Recovery* recovery);

}  // namespace pelko
