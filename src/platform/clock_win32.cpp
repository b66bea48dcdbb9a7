/*
 * Copies one GetLocalTime reading, already in local time, so that every field is of the same
 * moment.
 */
#include "platform/clock.h"

#include <windows.h>

namespace pelko {

ClockReading read_system_clock() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  ClockReading reading;
  reading.year = now.wYear;
  reading.month = now.wMonth;
  reading.day = now.wDay;
  reading.hour = now.wHour;
  reading.minute = now.wMinute;
  // Held to 59, the highest second a reading may have.
  reading.second = now.wSecond > 59 ? 59 : now.wSecond;
  reading.millisecond = now.wMilliseconds;
  return reading;
}

}  // namespace pelko
