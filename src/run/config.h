// The configuration file: where the message base, PELKO.DAT and the log live,
// and which board is the Internet board.
#pragma once

#include <string>

#include "run/run_state.h"

namespace pelko {

// Applies one line of the configuration file to *config: blanks trimmed,
// empty and ";" lines skipped, upper-cased, then matched against the keys.
void apply_configuration_line(std::string line, Configuration* config, int* number_error);

// Reads the configuration file named run.config_name into run.config.
// Returns with the board number in 1..63 and each directory ending in "\".
// On failure (the file cannot be opened or read, a bad board number) the run
// ends through an error stop or the range stop.
void read_configuration(RunState& run);

}  // namespace pelko
