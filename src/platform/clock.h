// The system clock: the current local date and time of day.
#pragma once

namespace pelko {

struct ClockReading {
  int year = 1980;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int millisecond = 0;
};

ClockReading read_system_clock();

}  // namespace pelko
