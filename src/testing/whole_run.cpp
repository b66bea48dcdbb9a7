#include "testing/whole_run.h"

#include "platform/file.h"
#include "run/driver.h"
#include "testing/scratch.h"

namespace pelko::testing {

ClockReading fixed_clock() {
  ClockReading c;
  c.year = 1998;
  c.month = 3;
  c.day = 5;
  c.hour = 9;
  c.minute = 7;
  return c;
}

WholeRun run_whole(const std::string& command_line, const std::string& root, const std::string& work,
                   StandardStreams streams, ClockReading clock) {
  RunInput input;
  input.command_line = command_line;
  input.root_dir = root;
  input.work_dir = work.empty() ? root : work;
  input.clock = clock;
  WholeRun run;
  run.streams = std::move(streams);
  run.exit_code = run_program(input, run.streams, &run.screen);
  return run;
}

std::string missing_file_reason() {
  ScratchDir dir;
  File file;
  (void)open_for_reading(make_file_system_view(dir.path, dir.path), "MISSING", &file);
  return file.refusal;
}

}  // namespace pelko::testing
