#include "alias/typed_rate.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "alias/slot_arithmetic.h"

namespace qvl {

namespace {

// An argument: the whole text must be a floating-point number (leading
// blanks and a "+" allowed, nothing after it, not empty), read with "." as
// decimal separator whatever the locale. One too large for a double is
// infinite (outside every range).
bool ParseArgument(const std::string& text, double* rate) {
  // Like strtod: leading blanks and a "+" are allowed, the rest must be the
  // number and nothing else.
  const char* first = text.c_str();
  const char* last = first + text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  if (first < last && *first == '+' && first + 1 < last && *(first + 1) != '-') ++first;
  if (first == last) return false;
  double value = 0;
  auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ptr != last) return false;
  if (result.ec == std::errc::result_out_of_range) {
    // Too large, or too small to be told from 0 (a negative exponent):
    // outside the range either way.
    const std::string_view number(first, static_cast<std::size_t>(last - first));
    const bool tiny =
        number.find("e-") != std::string_view::npos || number.find("E-") != std::string_view::npos;
    value = *first == '-' || tiny ? 0 : HUGE_VAL;
  } else if (result.ec != std::errc()) {
    return false;
  }
  *rate = value;
  return true;
}

// A cell: decimal digits with an optional sign, blanks around them allowed.
// Anything else is no rate. A number of any length of digits is read as
// far as it stays far above every chip's range, so that bringing it into
// the range (EncodeTypedRate) gives the top.
bool ParseCell(const std::string& text, double* rate) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  bool negative = false;
  if (first < last && (text[first] == '+' || text[first] == '-')) negative = text[first++] == '-';
  if (first == last) return false;
  constexpr long long kFarAbove = 1'000'000'000'000LL;
  long long value = 0;
  for (std::size_t i = first; i < last; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    if (value < kFarAbove) value = value * 10 + (text[i] - '0');
  }
  *rate = negative ? -static_cast<double>(value) : static_cast<double>(value);
  return true;
}

}  // namespace

TypedRate EncodeTypedRate(double rate, RateSource source, const SlotCoding& coding) {
  TypedRate typed;
  typed.requested = rate;
  typed.coding = coding;
  if (std::isnan(rate)) return typed;
  const RateRange range = RatesOf(coding);
  if (source == RateSource::Cell) typed.requested = range.Nearest(rate);
  if (!range.Holds(typed.requested)) {
    typed.status = TypedRate::Status::OutOfRange;
    return typed;
  }
  const std::optional<AliasSlot> slot = EncodeSlot(typed.requested, coding);
  if (!slot) {
    typed.status = TypedRate::Status::OutOfRange;
    return typed;
  }
  typed.slot = *slot;
  typed.runs = SlotRate(*slot, coding);
  typed.offPercent = RequestDeviation(typed.requested, *slot, coding);
  NeighbouringRates(typed.requested, &typed.nearestAbove, &typed.nearestBelow, coding);
  typed.status = std::fabs(typed.offPercent) <= kRateTolerancePercent ? TypedRate::Status::Ok
                                                                      : TypedRate::Status::TooFar;
  return typed;
}

TypedRate ReadTypedRate(const std::string& text, RateSource source, const SlotCoding& coding) {
  double rate = 0;
  if (source == RateSource::Cell) {
    if (!ParseCell(text, &rate)) return {};
  } else if (!ParseArgument(text, &rate)) {
    return {};
  }
  TypedRate typed = EncodeTypedRate(rate, source, coding);
  // Outside the range is said first; within it, a fraction is refused.
  if (typed.status != TypedRate::Status::OutOfRange && std::floor(rate) != rate) {
    typed = TypedRate();
    typed.status = TypedRate::Status::NotWhole;
    typed.requested = rate;
  }
  return typed;
}

}  // namespace qvl
