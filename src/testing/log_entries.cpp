/*
 * Picks run logs apart by their fixed labels and column widths, without a full parser. log_entries
 * does the reading and logged_numbers builds on it, while line_no_run_writes checks separately
 * that each line has a known form.
 */
#include "testing/log_entries.h"

namespace pelko::testing {

std::vector<LogEntry> log_entries(const std::string& log) {
  std::vector<LogEntry> entries;
  for (std::size_t at = log.find("Msg: "); at != std::string::npos; at = log.find("Msg: ", at + 1)) {
    LogEntry e;
    // The number fills the five columns after the five characters of "Msg: "; stoi skips leading
    // blanks, so "   12" gives 12, and throws when there are no digits.
    e.number = std::stoi(log.substr(at + 5, 5));
    const std::size_t sizes = log.find("Old Size:", at);
    if (sizes != std::string::npos) {
      e.old_size = std::stoi(log.substr(sizes + 9, 6));
      const std::size_t new_at = log.find("New Size:", sizes);
      if (new_at != std::string::npos) e.new_size = std::stoi(log.substr(new_at + 9, 6));
    }
    entries.push_back(e);
  }
  return entries;
}

std::multiset<int> logged_numbers(const std::string& log) {
  std::multiset<int> numbers;
  for (const LogEntry& e : log_entries(log)) numbers.insert(e.number);
  return numbers;
}

std::string line_no_run_writes(const std::string& log) {
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) return log.substr(at) + "(no line end)";
    const std::string line = log.substr(at, end - at);
    at = end + 2;
    // Only the start or the end of a line is compared, so changed numbers inside it pass.
    const bool whole = line.empty() || line.starts_with("PELKO v1.10 run on ") || line.starts_with("Msg: ") ||
                       line.starts_with("     Old Size: ") || line.starts_with("Processed ") ||
                       line.ends_with(" bytes removed");
    if (!whole) return line;
  }
  return "";
}

}  // namespace pelko::testing
