// pelko-switched CONFIG — pelko as the benchmark measures the cost of its
// journal and of its undo archive: PELKO_BENCH_NO_JOURNAL=1 switches the
// journal off, PELKO_BENCH_NO_ARCHIVE=1 the archive. Such a run is not safe
// against a power cut, and it is never installed: the installed pelko reads
// no environment variable.
#include <cstdlib>
#include <string_view>

#include "programs/process_entry.h"

namespace {

bool switched_on(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace

int main(int argc, char** argv) {
  pelko::BenchSwitches bench;
  bench.journal_off = switched_on("PELKO_BENCH_NO_JOURNAL");
  bench.archive_off = switched_on("PELKO_BENCH_NO_ARCHIVE");
  return pelko::run_process(argc, argv, /*check_only=*/false, bench);
}
