/*
 * Puts texts and numbers at fixed places on the console. Each writer places the cursor first and
 * gives up with its own fault if that fails. The two number writers share one helper and differ in
 * the faults they pass to it, so the caller can tell which one failed.
 */
#include "display/field_writers.h"

#include <string>

#include "display/picture.h"

namespace pelko {
namespace {

FieldFault write_picture(Console& console, std::string_view picture, int row, int column, std::int64_t value,
                         FieldFault position, FieldFault no_field) {
  if (!place_cursor(console, row, column)) return position;
  std::string text;
  // The text is complete before anything is put on the screen; a refused picture changes no cell,
  // though the cursor has already moved.
  if (!format_picture(picture, {value}, &text)) return no_field;
  put_text(console, text, /*fit_test=*/false);
  return FieldFault::kNone;
}

}  // namespace

FieldFault DISP1(Console& console, int row, int column, std::string_view text) {
  if (!place_cursor(console, row, column)) return FieldFault::kDisp1Position;
  put_text(console, text, /*fit_test=*/true);
  return FieldFault::kNone;
}

FieldFault DISP2(Console& console, std::string_view picture, int row, int column, std::int64_t value) {
  return write_picture(console, picture, row, column, value, FieldFault::kDisp2Position, FieldFault::kDisp2Picture);
}

FieldFault DISP5(Console& console, std::string_view picture, int row, int column, std::int64_t value) {
  return write_picture(console, picture, row, column, value, FieldFault::kDisp5Position, FieldFault::kDisp5Picture);
}

FieldFault MESSAGE(Console& console, std::string_view text) {
  if (!place_cursor(console, kScreenRows, 1)) return FieldFault::kMessagePosition;
  put_text(console, std::string(kScreenColumns, ' '), /*fit_test=*/true);
  // Writing the blanks moved the cursor, so it has to go back to the row's start.
  if (!place_cursor(console, kScreenRows, 1)) return FieldFault::kMessagePosition;
  put_text(console, text, /*fit_test=*/true);
  return FieldFault::kNone;
}

}  // namespace pelko
