/*
 * Gathers the real process state into a RunInput, runs the program on it and returns its exit code
 * once standard output is flushed.
 */
#include "programs/process_entry.h"

#include "platform/command_line.h"
#include "platform/dos_name.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "programs/driver.h"

namespace pelko {

int run_process(int argc, char** argv, bool check_only, const BenchSwitches& bench) {
  RunInput input;
  input.command_line = command_line_text(argc, argv);
  input.work_dir = host_working_directory();
  input.root_dir = host_root_of(input.work_dir);
  input.check_only = check_only;
  input.journal_off = bench.journal_off;
  input.archive_off = bench.archive_off;
  // Done before run_program, so that the handling is in place when the run starts.
  catch_stop_signals();
  StandardStreams streams = process_streams();
  const int exit_code = run_program(input, streams);
  flush_standard_output(streams);  // whatever way the run ended
  return exit_code;
}

}  // namespace pelko
