/*
 * Splits one gettimeofday reading into local calendar fields, so that the milliseconds belong to
 * the same second as the rest.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace pelko {

ClockReading read_system_clock() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  // tm_sec may be 60 in a leap second; a reading keeps to 0..59.
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  reading.millisecond = static_cast<int>(now.tv_usec / 1000);
  return reading;
}

}  // namespace pelko
