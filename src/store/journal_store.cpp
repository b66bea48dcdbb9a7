/*
 * Moves journal bytes to and from the disk, and undoes a group with them. Undoing takes two steps
 * that share one GroupRecovery: put_texts_back() judges each message against the text file and
 * restores it, then cut_group_entries() plans the log's cut with that result. The judging and
 * planning are left to functions of bytes; the code here reads, writes and flushes, and returns at
 * the first failure.
 */
#include "store/journal_store.h"

#include <algorithm>

#include "platform/error_numbers.h"
#include "store/read_part.h"

namespace pelko {

Status write_group(File& journal, const GroupJournal& group, std::uint64_t at) {
  if (Status failed = write_at(journal, at, group.bytes.data(), group.bytes.size()); !failed.ok()) return failed;
  // The body must be on the disk before the commit mark is written: a mark that got there first
  // would vouch for bytes a power cut could still lose.
  if (Status failed = sync_file(journal); !failed.ok()) return failed;
  const std::string commit = commit_mark(group);
  if (Status failed = write_at(journal, at + group.bytes.size(), commit.data(), commit.size()); !failed.ok())
    return failed;
  return sync_file(journal);
}

Status reset_journal(File& journal) {
  if (Status failed = truncate_file(journal, 0); !failed.ok()) return failed;
  return sync_file(journal);
}

Status read_journal_file(File& journal, std::string* file) {
  std::uint64_t size = 0;
  if (Status failed = file_size(journal, &size); !failed.ok()) return failed;
  return read_part(journal, 0, std::min(size, kLargestJournal), file);
}

Status put_texts_back(const JournalGroup& group, File& text, TextWindow& window, bool look_only,
                      GroupRecovery* recovery) {
  *recovery = {};
  std::string now;
  for (const JournalMessage& m : group.messages) {
    if (Status failed = read_part(text, m.text_offset, m.old_extent.size(), &now); !failed.ok()) return failed;
    MessageFate& fate = recovery->messages.emplace_back(judge_message(m, now));
    if (fate.kind == MessageFate::Kind::kOld) continue;
    if (fate.kind == MessageFate::Kind::kNeither) {
      ++recovery->neither;
      continue;
    }
    // Counted under look_only too, so that a look tells how many texts a real pass would write.
    ++recovery->put_back;
    if (look_only) {
      fate.old_text = m.old_extent;
      continue;
    }
    if (const Status written = write_through(text, window, m.text_offset, m.old_extent.data(), m.old_extent.size());
        !written.ok())
      return written;
  }
  if (!look_only && recovery->put_back > 0) {
    if (Status failed = sync_file(text); !failed.ok()) return failed;
  }
  return {};
}

Status cut_group_entries(const JournalGroup& group, const LogView& log, bool look_only, GroupRecovery* recovery) {
  if (log.file == nullptr || !log.file->can_read) return {};
  File& log_file = *log.file;
  std::uint64_t size = 0;
  if (Status failed = file_size(log_file, &size); !failed.ok()) return failed;
  // The log from the run's banner on, and the whole log only where the
  // group's entries moved.
  const std::uint64_t from = std::min(log_needed_from(group), size);
  std::string part;
  if (Status failed = read_part(log_file, from, size - from, &part); !failed.ok()) return failed;
  LogCut cut = plan_log_cut(part, from, group, recovery);
  if (cut.whole_needed) {
    if (Status failed = read_part(log_file, 0, size, &part); !failed.ok()) return failed;
    // Replaces the first plan, since part now begins at byte 0 of the log.
    cut = plan_log_cut(part, 0, group, recovery);
  }
  if (!cut.changes || look_only) return {};
  if (!cut.rest.empty()) {
    // The bytes that stay are written in their new place before the file is cut; cutting first
    // could lose the only copy on the disk.
    if (Status failed = write_at(log_file, cut.start, cut.rest.data(), cut.rest.size()); !failed.ok()) return failed;
  }
  if (Status failed = truncate_file(log_file, cut.start + cut.rest.size()); !failed.ok()) return failed;
  // The run's next line goes where it would have gone: behind the bytes that
  // stay (or at a Ctrl-Z among them).
  if (log.position != nullptr) {
    // With start 1000, part 300 and kept 100, the group ends at 1300 and 200 bytes go: a position
    // of 1500 becomes 1300, while one of 1200, inside the part, becomes 1100.
    const std::uint64_t group_end = cut.start + cut.part, moved = cut.part - cut.kept;
    *log.position = *log.position >= group_end ? *log.position - moved : cut.start + cut.kept;
  }
  return sync_file(log_file);
}

Status salvage_journal(std::string_view journal, File& text, Salvage* salvage) {
  const std::vector<JournalMessage> records = salvage_records(journal);
  std::vector<SalvagedState> states;
  std::string now;
  for (const JournalMessage& m : records) {
    if (Status failed = read_part(text, m.text_offset, m.old_extent.size(), &now); !failed.ok()) return failed;
    // One state for each record, in the same order, so that the two lists match by index.
    states.push_back(salvaged_state(m, now));
  }
  *salvage = account_of(records, states);
  return {};
}

}  // namespace pelko
