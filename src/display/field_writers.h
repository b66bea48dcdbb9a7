// The screen field writers. Each places the cursor and writes without ending
// the line; the position is left just behind the last byte written.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace pelko {

// Writes `text` at (row, column), starting on the next row when it does not
// fit into the rest of the row. A position off the screen ends the run
// (error 5).
void DISP1(Console& console, int row, int column, std::string_view text);

// Write `value` through `picture` at (row, column). A position off the
// screen or a picture without a field ends the run (error 5).
void DISP2(Console& console, std::string_view picture, int row, int column, std::int64_t value);
void DISP5(Console& console, std::string_view picture, int row, int column, std::int64_t value);

// Blanks the bottom row and writes `text` at its start.
void MESSAGE(Console& console, std::string_view text);

}  // namespace pelko
