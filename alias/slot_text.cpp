/*
 * Writes a slot's rate, divisor, deviation and stored bytes as text. The numbers come from the
 * slot arithmetic, whose NaN for a rate or deviation becomes kInvalidRateText here. Fractions pass
 * through FormatDouble to keep their decimal point independent of the locale.
 */
#include "alias/slot_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "alias/slot_arithmetic.h"

namespace qvl {

namespace {

// Formats with std::to_chars, which never looks at the process locale.
std::string FormatDouble(double value, std::chars_format format, int precision) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  // to_chars writes no terminating NUL, so the end comes from result.ptr.
  return std::string(buffer, result.ptr);
}

}  // namespace

const char* const kInvalidRateText = "invalid";

std::string SlotRateText(AliasSlot value, const SlotCoding& coding) {
  const double rate = SlotRate(value, coding);
  // Must come before the cast below: converting NaN to int is undefined.
  if (std::isnan(rate)) return kInvalidRateText;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(rate));  // truncates
  return buffer;
}

// Six significant digits: 2.5 stays "2.5", while 16383.875 is shown as "16383.9".
std::string SlotDivisorText(AliasSlot value) {
  // A divisor of the 12 MHz base says so: "2" alone would read as 3 MHz / 2.
  return FormatDouble(DecodeDivisor(value), std::chars_format::general, 6) +
         (UsesHighBase(value) ? " (12 MHz)" : "");
}

std::string SlotDeviationText(int index, AliasSlot value, const SlotCoding& coding) {
  const double deviation = SlotDeviation(index, value, coding);
  if (std::isnan(deviation)) return kInvalidRateText;
  return FormatDouble(deviation, std::chars_format::fixed, 2) + "%";
}

std::string SlotHexText(AliasSlot value, const SlotCoding& coding) {
  // Low byte first: 0x4138 reads "38 41 00 00", or "38 41" in the 2-byte layout. The mask keeps
  // the fourth byte at 00.
  const AliasSlot e = value & 0x3FFFF;
  char buffer[16];
  if (coding.layout == TableLayout::TwoByte)
    std::snprintf(buffer, sizeof buffer, "%02X %02X", e & 0xFF, (e >> 8) & 0xFF);
  else
    std::snprintf(buffer, sizeof buffer, "%02X %02X %02X %02X", e & 0xFF, (e >> 8) & 0xFF,
                  (e >> 16) & 0xFF, (e >> 24) & 0xFF);
  return buffer;
}

}  // namespace qvl
