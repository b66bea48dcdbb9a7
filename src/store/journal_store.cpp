#include "store/journal_store.h"

#include <algorithm>

#include "platform/error_numbers.h"
#include "store/read_part.h"

namespace pelko {

Status write_group(File& journal, const GroupJournal& group, std::uint64_t at) {
  if (int error = write_at(journal, at, group.bytes.data(), group.bytes.size()); error != 0)
    return status_of(error, journal);
  if (int error = sync_file(journal); error != 0) return status_of(error, journal);
  const std::string commit = commit_mark(group);
  if (int error = write_at(journal, at + group.bytes.size(), commit.data(), commit.size()); error != 0)
    return status_of(error, journal);
  return status_of(sync_file(journal), journal);
}

Status reset_journal(File& journal) {
  if (int error = truncate_file(journal, 0); error != 0) return status_of(error, journal);
  return status_of(sync_file(journal), journal);
}

Status read_journal_file(File& journal, std::string* file) {
  std::uint64_t size = 0;
  if (int error = file_size(journal, &size); error != 0) return status_of(error, journal);
  return status_of(read_part(journal, 0, std::min(size, kLargestJournal), file), journal);
}

Status put_texts_back(const JournalGroup& group, File& text, TextWindow& window, bool look_only,
                      GroupRecovery* recovery) {
  *recovery = {};
  std::string now;
  for (const JournalMessage& m : group.messages) {
    if (int error = read_part(text, m.text_offset, m.old_extent.size(), &now); error != 0)
      return status_of(error, text);
    MessageFate& fate = recovery->messages.emplace_back(judge_message(m, now));
    if (fate.kind == MessageFate::Kind::kOld) continue;
    if (fate.kind == MessageFate::Kind::kNeither) {
      ++recovery->neither;
      continue;
    }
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
    if (int error = sync_file(text); error != 0) return status_of(error, text);
  }
  return {};
}

Status cut_group_entries(const JournalGroup& group, const LogView& log, bool look_only, GroupRecovery* recovery) {
  if (log.file == nullptr || !log.file->can_read) return {};
  File& log_file = *log.file;
  std::uint64_t size = 0;
  if (int error = file_size(log_file, &size); error != 0) return status_of(error, log_file);
  // The log from the run's banner on, and the whole log only where the
  // group's entries moved.
  const std::uint64_t from = std::min(log_needed_from(group), size);
  std::string part;
  if (int error = read_part(log_file, from, size - from, &part); error != 0) return status_of(error, log_file);
  LogCut cut = plan_log_cut(part, from, group, recovery);
  if (cut.whole_needed) {
    if (int error = read_part(log_file, 0, size, &part); error != 0) return status_of(error, log_file);
    cut = plan_log_cut(part, 0, group, recovery);
  }
  if (!cut.changes || look_only) return {};
  if (!cut.rest.empty()) {
    if (int error = write_at(log_file, cut.start, cut.rest.data(), cut.rest.size()); error != 0)
      return status_of(error, log_file);
  }
  if (int error = truncate_file(log_file, cut.start + cut.rest.size()); error != 0) return status_of(error, log_file);
  // The run's next line goes where it would have gone: behind the bytes that
  // stay (or at a Ctrl-Z among them).
  if (log.position != nullptr) {
    const std::uint64_t group_end = cut.start + cut.part, moved = cut.part - cut.kept;
    *log.position = *log.position >= group_end ? *log.position - moved : cut.start + cut.kept;
  }
  return status_of(sync_file(log_file), log_file);
}

Status salvage_journal(std::string_view journal, File& text, Salvage* salvage) {
  const std::vector<JournalMessage> records = salvage_records(journal);
  std::vector<SalvagedState> states;
  std::string now;
  for (const JournalMessage& m : records) {
    if (int error = read_part(text, m.text_offset, m.old_extent.size(), &now); error != 0)
      return status_of(error, text);
    states.push_back(salvaged_state(m, now));
  }
  *salvage = account_of(records, states);
  return {};
}

}  // namespace pelko
