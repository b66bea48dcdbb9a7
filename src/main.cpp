// pelko CONFIG — squeezes the headers of the Internet messages of a TBBS
// message base in place.
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/signals.h"
#include "platform/streams.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  pelko::RunInput input;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) input.command_line += ' ';
    input.command_line += argv[i];
  }
  char cwd[PATH_MAX];
  input.root_dir = "/";
  input.work_dir = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  pelko::catch_stop_signals();
  pelko::StandardStreams streams = pelko::process_streams();
  return pelko::run_program(input, streams);
}
