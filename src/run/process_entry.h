// The programs' entry with the real process state: the command line, the
// working directory, the standard streams and the stop signals.
#pragma once

namespace pelko {

// Runs pelko (or, with `check_only`, pelko-check) and returns its exit code.
int run_process(int argc, char** argv, bool check_only);

}  // namespace pelko
