#include "run/process_entry.h"

#include <cstdlib>
#include <string>

#include "platform/dos_name.h"
#include "platform/signals.h"
#include "platform/streams.h"
#include "run/driver.h"

namespace pelko {

int run_process(int argc, char** argv, bool check_only) {
  RunInput input;
  // The command-line text as DOS hands it over: the arguments, joined by blanks.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) input.command_line += ' ';
    input.command_line += argv[i];
  }
  input.work_dir = host_working_directory();
  input.root_dir = host_root_of(input.work_dir);
  input.check_only = check_only;
  // For the benchmark only: the cost of the journal, measured by a run
  // without it. Such a run is not safe against a power cut.
  if (const char* off = std::getenv("PELKO_BENCH_NO_JOURNAL"); off != nullptr && std::string(off) == "1")
    input.journal_off = true;
  catch_stop_signals();
  StandardStreams streams = process_streams();
  return run_program(input, streams);
}

}  // namespace pelko
