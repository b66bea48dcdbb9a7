/*
 * Picks message entries out of a run log by searching for fixed labels and reading the fixed-width
 * number behind each. A size whose label is not found stays 0.
 */
#include "testing/log_entries.h"

namespace pelko::testing {

std::vector<LogEntry> log_entries(const std::string& log) {
  std::vector<LogEntry> entries;
  for (std::size_t at = log.find("Msg: "); at != std::string::npos; at = log.find("Msg: ", at + 1)) {
    LogEntry e;
    // The label is 5 characters long and the field 5 wide; stoi skips leading blanks, so "   12"
    // gives 12, and it throws when there is no number.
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

}  // namespace pelko::testing
