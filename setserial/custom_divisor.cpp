#include "setserial/custom_divisor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qvl {
namespace {

std::int64_t DeviationHundredths(std::int32_t requested, std::int32_t resulting) {
  // Double precision and floor, so 3.0099 % shows 3.00 % and stays below
  // the red limit instead of being rounded up into it.
  const double dev = std::fabs(static_cast<double>(requested) - resulting) * 100.0 / requested;
  return static_cast<std::int64_t>(std::floor(dev * 100.0));
}

}  // namespace

CustomClock ClockOfChip(chips::Speed speed) {
  if (speed == chips::Speed::High) return {kHiSpeedBaseRate, 12000000};
  return {kCustomBaseRate, 3000000};
}

CustomRange CustomRangeOf(const CustomClock& clock) {
  CustomRange range{kMinCustomRate, 0, 1, 0};
  if (clock.base < kMinCustomRate) return range;  // empty: takes nothing
  const std::int32_t fastest = std::min({kMaxCustomRate, clock.fastestRate, clock.base});
  range.minDivisor = (clock.base + fastest - 1) / fastest;
  range.maxRate = clock.base / range.minDivisor;
  range.maxDivisor = clock.base / kMinCustomRate;
  return range;
}

CustomDivisorChoice ChooseCustomRate(std::int32_t rate, std::int32_t base) {
  CustomDivisorChoice c;
  c.requestedRate = rate;
  c.divisor = base / rate;
  c.resultingRate = base / c.divisor;
  c.deviationHundredths = DeviationHundredths(c.requestedRate, c.resultingRate);
  return c;
}

CustomDivisorChoice ChooseCustomDivisor(std::int32_t divisor, std::int32_t base) {
  CustomDivisorChoice c;
  c.divisor = divisor;
  c.resultingRate = base / divisor;
  c.requestedRate = c.resultingRate;
  c.deviationHundredths = 0;
  return c;
}

std::string FormatCustomInteger(std::int32_t value) { return std::to_string(value); }

std::string FormatDeviationHundredths(std::int64_t hundredths) {
  // Built from integers: printf's "%.2f" would follow LC_NUMERIC, and the
  // toolkit sets the user's locale.
  std::string text = hundredths < 0 ? "-" : "";
  const std::int64_t h = std::llabs(hundredths);
  const std::int64_t frac = h % 100;
  text += std::to_string(h / 100) + (frac < 10 ? ".0" : ".") + std::to_string(frac) + "%";
  return text;
}

}  // namespace qvl
