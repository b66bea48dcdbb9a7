// Numeric pictures: texts with fields of "#" and "," between literal text,
// through which numbers are written on the screen and in the log.
//
// A field begins with "#" and goes on over every following "#" and ","; its
// width is the length of that run, and a "," in it asks for thousands
// grouping. A value is written right-aligned in its field; a value too wide
// for it is written whole behind a "%".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pelko {

// Writes `values` through `picture` into *out, one value for each field in
// turn; the picture's text stops at a field that has no value left. Returns
// false, with *out empty, when the picture has no field.
[[nodiscard]] bool format_picture(std::string_view picture, std::initializer_list<std::int64_t> values,
                                  std::string* out);

// `value` with thousands grouped by ",", as the run's summary writes its
// figures: 1306022 is "1,306,022".
std::string grouped_number(std::int64_t value);

}  // namespace pelko
