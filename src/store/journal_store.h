// The journal file as the runs read and write it: the thin layer between
// the journal's format (squeeze/rewrite_journal.h, plain functions of bytes)
// and the files, PELKO.JNL, MSG.BBS and the log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/status.h"
#include "squeeze/journal_salvage.h"
#include "squeeze/rewrite_journal.h"
#include "store/text_reader.h"

namespace pelko {

// Writes the finished group's journal at `at` (a slot's place) over an
// emptied slot (the file cut to nothing, or its marks cleared): head and
// body, flush, the commit mark, flush. Returns what failed. (A run
// asks its disk helper for the same steps, so that the next group gathers
// meanwhile; the tests write journals with this.)
[[nodiscard]] Status write_group(File& journal, const GroupJournal& group, std::uint64_t at = 0);

// Empties the journal file on the disk (cut to nothing), once its groups
// are on the disk.
[[nodiscard]] Status reset_journal(File& journal);

// Reads the journal file whole into *file (as far as a journal of the
// system's can reach), for parse_journal and salvage_journal. Returns what
// failed.
[[nodiscard]] Status read_journal_file(File& journal, std::string* file);

// Puts every message of `group` back as it was, each that is not wholly
// old, and flushes MSG.BBS; a message that is neither old nor rewritten is
// left alone. With `look_only` nothing is written (and each fate that puts
// back keeps the text it would put back). Returns what it came to in
// *recovery; a failure names MSG.BBS.
// REQUIRES: the group belongs to the base in `text`.
[[nodiscard]] Status put_texts_back(const JournalGroup& group, File& text, TextWindow& window, bool look_only,
                                    GroupRecovery* recovery);

// The log as recovery sees it: nullptr when there is no log to look at.
struct LogView {
  File* file = nullptr;
  std::uint64_t* position = nullptr;  // where the run's next log line goes
};

// Then cuts the group's entries off the log as plan_log_cut() says, and
// flushes it. The log is known by its text, so a copy put in its place is
// the same log. With `look_only` nothing is written.
// REQUIRES: put_texts_back() filled *recovery for this group.
[[nodiscard]] Status cut_group_entries(const JournalGroup& group, const LogView& log, bool look_only,
                                       GroupRecovery* recovery);

// Finds every whole message record in the journal file's bytes `journal`
// and judges each text against MSG.BBS (salvage_records, salvaged_state,
// account_of). Returns what failed: a read of MSG.BBS.
[[nodiscard]] Status salvage_journal(std::string_view journal, File& text, Salvage* salvage);

}  // namespace pelko
