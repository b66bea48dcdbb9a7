// Reading the number of a configuration value, the way the board number is
// written: decimal with an optional fraction and exponent, or "&H" hex,
// "&O"/"&" octal, with an optional type mark behind it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelko {

struct NumberReading {
  int error = 0;  // 0, 6 ("Overflow") or 13 ("Type mismatch")
  std::int16_t value = 0;
};

// Reads the number at the start of `text` (already in upper case). Reading
// stops at the first byte that cannot go on with the number; a text that does
// not begin with a number reads as 0. The value is rounded half to even.
NumberReading read_number(std::string_view text);

}  // namespace pelko
