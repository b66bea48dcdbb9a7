// The run driver: one whole run of the program, from the command line to its
// end, as the real process makes it and as the tests make it in-process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/streams.h"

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

// Exit codes: 0 for a normal end, 1 for the stop (usage, board-number
// range), the error number (5..255) for an error stop.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStop = 1;
// pelko-check's: a run would go through, and there is something to warn of.
inline constexpr int kExitWarnings = 2;
// pelko: the run went through, but left alone messages that a stopped run's
// group left neither old nor rewritten (each named in a closing line).
inline constexpr int kExitLeftAlone = 2;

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
