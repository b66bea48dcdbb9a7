#include "run/process_entry.h"

#include <cstdlib>
#include <string>

#include "platform/command_line.h"
#include "platform/dos_name.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "run/driver.h"

namespace pelko {

int run_process(int argc, char** argv, bool check_only) {
  RunInput input;
  input.command_line = command_line_text(argc, argv);
  input.work_dir = host_working_directory();
  input.root_dir = host_root_of(input.work_dir);
  input.check_only = check_only;
  // For the benchmark only: the cost of the journal, measured by a run
  // without it. Such a run is not safe against a power cut.
  if (const char* off = std::getenv("PELKO_BENCH_NO_JOURNAL"); off != nullptr && std::string(off) == "1")
    input.journal_off = true;
  if (const char* off = std::getenv("PELKO_BENCH_NO_ARCHIVE"); off != nullptr && std::string(off) == "1")
    input.archive_off = true;
  catch_stop_signals();
  StandardStreams streams = process_streams();
  const int exit_code = run_program(input, streams);
  flush_standard_output(streams);  // whatever way the run ended
  return exit_code;
}

}  // namespace pelko
