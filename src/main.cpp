// pelko CONFIG — squeezes the headers of the Internet messages of a TBBS
// message base in place.
#include "programs/process_entry.h"

int main(int argc, char** argv) { return pelko::run_process(argc, argv, /*check_only=*/false); }
