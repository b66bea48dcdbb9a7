// The screen field writers. Each places the cursor and writes without ending
// the line; the position is left just behind the last byte written. What a
// writer cannot do it returns, and writes nothing more: the run ends then
// with error 5 in the writer's module.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace pelko {

// Which writer failed, and how: a position off the screen, or a picture
// without a field.
enum class FieldFault {
  kNone,
  kDisp1Position,
  kDisp2Position,
  kDisp2Picture,
  kDisp5Position,
  kDisp5Picture,
  kMessagePosition,
};

// Writes `text` at (row, column), starting on the next row when it does not
// fit into the rest of the row.
[[nodiscard]] FieldFault DISP1(Console& console, int row, int column, std::string_view text);

// Write `value` through `picture` at (row, column).
[[nodiscard]] FieldFault DISP2(Console& console, std::string_view picture, int row, int column, std::int64_t value);
[[nodiscard]] FieldFault DISP5(Console& console, std::string_view picture, int row, int column, std::int64_t value);

// Blanks the bottom row and writes `text` at its start.
[[nodiscard]] FieldFault MESSAGE(Console& console, std::string_view text);

}  // namespace pelko
