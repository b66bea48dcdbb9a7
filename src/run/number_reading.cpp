#include "run/number_reading.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/error_numbers.h"

namespace pelko {
namespace {

constexpr double kMinInteger = -32768.0;
constexpr double kMaxInteger = 32767.0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks, tabs, CRs and LFs are passed over inside a decimal number.
bool is_skipped_inside(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Scanned {
  double value = 0;
  bool overflow = false;
  bool fraction_or_exponent = false;
  std::size_t end = 0;  // first byte after the number
  bool decimal = false;
  bool found = false;  // the text began with a number
};

// "&H..." / "&O..." / "&..." after the "&" at `at`.
Scanned scan_other_base(std::string_view t, std::size_t at) {
  Scanned s;
  std::size_t i = at + 1;
  int base = 0;
  if (i < t.size() && t[i] == 'H') {
    base = 16;
    ++i;
  } else if (i < t.size() && t[i] == 'O') {
    base = 8;
    ++i;
  } else if (i < t.size() && is_octal_digit(t[i])) {
    base = 8;
  } else {
    s.end = i;
    return s;  // "&" alone reads as 0
  }
  s.found = true;
  std::uint64_t v = 0;
  for (; i < t.size(); ++i) {
    int d = base == 16 ? hex_value(t[i]) : (is_octal_digit(t[i]) ? t[i] - '0' : -1);
    if (d < 0) break;
    if (!s.overflow) {
      v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      if (v > 0xFFFFFFFFu) s.overflow = true;
    }
  }
  s.end = i;
  // A value that fits 16 bits is a 16-bit two's-complement value, a wider one
  // a 32-bit one.
  if (v <= 0xFFFFu)
    s.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  else
    s.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return s;
}

Scanned scan_decimal(std::string_view t, std::size_t at) {
  Scanned s;
  s.decimal = true;
  std::string clean;  // the number without the bytes passed over
  std::size_t i = at;
  auto skip = [&] {
    while (i < t.size() && is_skipped_inside(t[i])) ++i;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean += t[i++];
  bool any_digit = false;
  std::size_t end = i;
  for (skip(); i < t.size() && is_digit(t[i]); skip()) {
    clean += t[i++];
    any_digit = true;
    end = i;
  }
  if (i < t.size() && t[i] == '.') {
    s.fraction_or_exponent = true;
    clean += t[i++];
    end = i;
    for (skip(); i < t.size() && is_digit(t[i]); skip()) {
      clean += t[i++];
      any_digit = true;
      end = i;
    }
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'D')) {
    s.fraction_or_exponent = true;
    ++i;
    end = i;
    std::string exponent_sign;
    std::string exponent;  // its significant digits
    bool exponent_read = false;
    skip();
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      exponent_sign = t[i++];
      end = i;
    }
    // Leading zeros add nothing; past a dozen digits the value is out of
    // range either way, so the rest need not be kept.
    for (skip(); i < t.size() && is_digit(t[i]); skip()) {
      exponent_read = true;
      if ((!exponent.empty() || t[i] != '0') && exponent.size() < 12) exponent += t[i];
      ++i;
      end = i;
    }
    if (exponent_read) clean += "e" + exponent_sign + (exponent.empty() ? "0" : exponent);
  }
  s.end = end;
  s.found = any_digit;
  if (!any_digit) return s;

  std::string_view digits = clean;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double v = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), v).ec == std::errc::result_out_of_range) {
    // Too large, or so small that it is 0: tell by the power of ten.
    const std::size_t e = digits.find('e');
    const std::size_t mantissa_end = e == std::string_view::npos ? digits.size() : e;
    const std::size_t first = digits.find_first_not_of("-0.");
    std::size_t point = digits.find('.');
    if (point == std::string_view::npos || point > mantissa_end) point = mantissa_end;
    long long power = static_cast<long long>(point) - static_cast<long long>(first);
    if (e != std::string_view::npos) power += std::stoll(std::string(digits.substr(e + 1)));
    if (first != std::string_view::npos && first < mantissa_end && power > 0)
      s.overflow = true;
    else
      v = 0;
  }
  s.value = v;
  return s;
}

}  // namespace

NumberReading read_number(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_skipped_inside(t[i])) ++i;
  Scanned s = (i < t.size() && t[i] == '&') ? scan_other_base(t, i) : scan_decimal(t, i);
  // The type mark behind the number.
  std::size_t m = s.end;
  if (s.decimal)
    while (m < t.size() && is_skipped_inside(t[m])) ++m;
  if (s.found && m < t.size()) {
    const bool in_range = !s.overflow && s.value >= kMinInteger && s.value <= kMaxInteger;
    if (t[m] == '%' && (s.fraction_or_exponent || !in_range)) return {kTypeMismatch, 0};
    if (t[m] == '&' && s.fraction_or_exponent) return {kTypeMismatch, 0};
  }

  if (s.overflow) return {kOverflow, 0};
  double rounded = std::nearbyint(s.value);  // the default rounding: half to even
  if (rounded < kMinInteger || rounded > kMaxInteger) return {kOverflow, 0};
  return {0, static_cast<std::int16_t>(rounded)};
}

}  // namespace pelko
