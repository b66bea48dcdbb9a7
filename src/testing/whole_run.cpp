/*
 * Calls run_program inside the test process, either as a normal run or as a check, and returns its
 * exit code, streams and screen together. Both entry points fill a RunInput and share run_with.
 */
#include "testing/whole_run.h"

#include "platform/file.h"
#include "programs/driver.h"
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

namespace {

WholeRun run_with(const RunInput& input, StandardStreams streams) {
  WholeRun run;
  // The streams move into the result before the run, so what the program writes to them is there
  // when the result is returned.
  run.streams = std::move(streams);
  run.exit_code = run_program(input, run.streams, &run.screen);
  return run;
}

}  // namespace

WholeRun run_whole(const std::string& command_line, const std::string& root, const std::string& work,
                   StandardStreams streams, ClockReading clock) {
  RunInput input;
  input.command_line = command_line;
  input.root_dir = root;
  input.work_dir = work.empty() ? root : work;
  input.clock = clock;
  return run_with(input, std::move(streams));
}

WholeRun check_whole(const std::string& command_line, const std::string& root, StandardStreams streams) {
  RunInput input;
  input.command_line = command_line;
  input.root_dir = input.work_dir = root;
  input.clock = fixed_clock();
  input.check_only = true;
  return run_with(input, std::move(streams));
}

std::string missing_file_reason() {
  // A new directory is empty, so the open must fail, and the words come from the file layer itself
  // instead of being fixed in a test.
  ScratchDir dir;
  File file;
  return open_for_reading(make_file_system_view(dir.path, dir.path), "MISSING", &file).words;
}

}  // namespace pelko::testing
