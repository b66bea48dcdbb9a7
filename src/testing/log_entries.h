// Reading run logs in the tests.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace pelko::testing {

// One message entry of a run log.
struct LogEntry {
  int number = 0;
  int old_size = 0;
  int new_size = 0;
};

// The message entries of a run log, in order.
std::vector<LogEntry> log_entries(const std::string& log);

// The message numbers of the entries, each as often as it is logged.
std::multiset<int> logged_numbers(const std::string& log);

// The first line of `log` that is no whole line of a run's (a banner, a
// message entry's two lines, a summary's three), or "" when there is none;
// a last line without its CR LF is given with "(no line end)" behind it.
std::string line_no_run_writes(const std::string& log);

}  // namespace pelko::testing
