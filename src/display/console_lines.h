// Lines that the run writes to the console outside the status fields: the
// usage lines and the board-range line. Each ends the line.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace pelko {

void write_console_line(RunState& run, std::string_view text);

}  // namespace pelko
