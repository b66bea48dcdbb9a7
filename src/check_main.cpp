// pelko-check CONFIG — tells what pelko would do with each chosen message,
// and writes nothing.
#include "programs/process_entry.h"

int main(int argc, char** argv) { return pelko::run_process(argc, argv, /*check_only=*/true); }
