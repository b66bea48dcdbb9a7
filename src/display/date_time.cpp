/*
 * Builds date and time texts from plain numbers, without the clock or the locale. Both formatters
 * cut or fill each number to a fixed width, join the pieces in the style's order and blank a
 * leading zero last. No state is kept between calls.
 */
#include "display/date_time.h"

#include <string_view>

namespace pelko {
namespace {

constexpr std::string_view kMonthNames[12] = {"-Jan-", "-Feb-", "-Mar-", "-Apr-", "-May-", "-Jun-",
                                              "-Jul-", "-Aug-", "-Sep-", "-Oct-", "-Nov-", "-Dec-"};

// The last `width` characters of `width` zeros followed by the number's digits.
std::string piece(int value, std::size_t width) {
  // Keeps the low digits of a longer number: 1997 at width 2 goes through "001997" to "97".
  std::string text = std::string(width, '0') + std::to_string(value);
  return text.substr(text.size() - width);
}

std::string month_name(int month) {
  if (month < 1 || month > 12) return "-\?\?\?-";
  return std::string(kMonthNames[month - 1]);
}

void blank_leading_zero(std::string& text) {
  if (!text.empty() && text[0] == '0') text[0] = ' ';
}

}  // namespace

std::string DTEFMT(int style, int year, int month, int day) {
  const std::string y = piece(year, style == 5 || style == 6 ? 4 : 2);
  const std::string m = piece(month, 2);
  const std::string d = piece(day, 2);
  std::string text;
  switch (style) {
    case 1: text = y + "/" + m + "/" + d; break;
    case 2: text = m + "/" + d + "/" + y; break;
    case 3:
    case 5: text = d + "/" + m + "/" + y; break;
    case 4:
    case 6: text = d + month_name(month) + y; break;
    default: return {};
  }
  // Done on the joined text, so an inner zero stays: " 7/03/97".
  blank_leading_zero(text);
  return text;
}

std::string TIMFMT(int style, int hour, int minute) {
  if (style < 0 || style > 2) return {};
  int shown = hour;
  std::string suffix;
  if (style != 0) {
    suffix = hour >= 12 ? "pm" : "am";
    // Hour 12 is not reduced, so noon shows as 12:00pm.
    if (hour > 12) shown = hour - 12;
  }
  std::string text = piece(shown, 2) + ":" + piece(minute, 2);
  blank_leading_zero(text);
  if (style == 1) return text + suffix;
  if (style == 2) return text + " " + suffix;
  return text;
}

}  // namespace pelko
