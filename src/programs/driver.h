// The run driver: one whole run of the program, from the command line to its
// end, as the real process makes it and as the tests make it in-process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/streams.h"
#include "run/exit_codes.h"

namespace pelko {

struct RunInput {
  std::string command_line;           // the text after the program name
  std::string root_dir;               // host directory standing for the drive's root
  std::string work_dir;               // host directory standing for the working directory, inside root_dir
  std::optional<ClockReading> clock;  // a fixed clock; the system clock when absent
  bool check_only = false;            // pelko-check: reads everything, writes nothing but its lines
  bool journal_off = false;           // the benchmark's switch: rewrites without a journal (not power-loss safe)
  bool archive_off = false;           // the benchmark's switch: runs without the undo archive
  std::size_t group_limit = 0;        // the bytes of a group's journal; 0 for the program's own
};

// Makes one run and returns its exit code. Everything the run writes to the
// standard streams goes through `streams`; the final status screen is left in
// *final_screen when that is given.
int run_program(const RunInput& input, StandardStreams& streams, Console* final_screen = nullptr);

// What --help shows, for pelko or (check_only) pelko-check.
std::string usage_text(bool check_only);

// The configuration file name from the command-line text: leading blanks
// skipped, cut at the first CR or NUL, a-z turned into A-Z (unless
// `keep_case`), blanks trimmed.
std::string configuration_name(std::string_view command_line, bool keep_case = false);

}  // namespace pelko
