// Runs the whole program in-process on a scratch directory, with a fixed
// clock, and keeps what it wrote to the standard streams.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/streams.h"

namespace pelko::testing {

struct WholeRun {
  int exit_code = 0;
  StandardStreams streams;
  Console screen;  // the status screen as the run left it
};

// 5 March 1998, 9:07:00, the clock of every whole run unless a test says otherwise.
ClockReading fixed_clock();

// Runs with `command_line` after the program name; `root` stands for the
// drive's root and `work` (default: root) for the working directory.
WholeRun run_whole(const std::string& command_line, const std::string& root, const std::string& work = "",
                   StandardStreams streams = captured_streams(), ClockReading clock = fixed_clock());

// pelko-check, the same way, with `command_line` (its options and the
// configuration's name) after the program name.
WholeRun check_whole(const std::string& command_line, const std::string& root,
                     StandardStreams streams = captured_streams());

// The host's words for a file that is not there, as the file layer reports
// them ("No such file or directory" on Linux).
std::string missing_file_reason();

}  // namespace pelko::testing
