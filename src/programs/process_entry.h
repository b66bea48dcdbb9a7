// The programs' entry with the real process state: the command line, the
// working directory, the standard streams and the stop signals.
#pragma once

namespace pelko {

// The benchmark's measures of what the journal and the archive cost: runs
// without them, not safe against a power cut and with nothing to undo.
// Only the benchmark's own build of pelko sets them.
struct BenchSwitches {
  bool journal_off = false;
  bool archive_off = false;
};

// Runs pelko (or, with `check_only`, pelko-check) and returns its exit code.
int run_process(int argc, char** argv, bool check_only, const BenchSwitches& bench = {});

}  // namespace pelko
