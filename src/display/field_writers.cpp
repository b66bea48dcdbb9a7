#include "display/field_writers.h"

#include <string>

#include "display/picture.h"
#include "run/stop_places.h"

namespace pelko {
namespace {

void place_at(Console& console, int row, int column, const StopPlace& where) {
  if (!place_cursor(console, row, column)) error_stop(kIllegalFunctionCall, where);
}

void write_picture(Console& console, std::string_view picture, int row, int column, std::int64_t value,
                   const StopPlace& position, const StopPlace& no_field) {
  place_at(console, row, column, position);
  std::string text;
  if (!format_picture(picture, {value}, &text)) error_stop(kIllegalFunctionCall, no_field);
  put_text(console, text, /*fit_test=*/false);
}

}  // namespace

void DISP1(Console& console, int row, int column, std::string_view text) {
  place_at(console, row, column, place::kDisp1Position);
  put_text(console, text, /*fit_test=*/true);
}

void DISP2(Console& console, std::string_view picture, int row, int column, std::int64_t value) {
  write_picture(console, picture, row, column, value, place::kDisp2Position, place::kDisp2Picture);
}

void DISP5(Console& console, std::string_view picture, int row, int column, std::int64_t value) {
  write_picture(console, picture, row, column, value, place::kDisp5Position, place::kDisp5Picture);
}

void MESSAGE(Console& console, std::string_view text) {
  place_at(console, kScreenRows, 1, place::kMessagePosition);
  put_text(console, std::string(kScreenColumns, ' '), /*fit_test=*/true);
  place_at(console, kScreenRows, 1, place::kMessagePosition);
  put_text(console, text, /*fit_test=*/true);
}

}  // namespace pelko
