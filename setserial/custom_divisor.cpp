/*
 * Works out which integer divisor of a base clock gives a wanted serial rate and how far off the
 * result is. ClockOfChip() or DriverClockOf() supplies the clock, CustomRangeOf() turns it into
 * limits, and ChooseNearestCustomRate() stays within them, while the other two Choose functions
 * use their arguments unchecked. Integer division truncates, so resulting rates are rounded down.
 */
#include "setserial/custom_divisor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qvl {
namespace {

// requested must be positive. 100000 wanted and 107142 obtained is 7.142 %, stored as 714.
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

std::optional<CustomClock> DriverClockOf(std::optional<std::uint16_t> bcdDevice) {
  if (!bcdDevice) return std::nullopt;
  switch (*bcdDevice) {
    case 0x0200:  // FT232AM
    case 0x0400:  // FT232BM
    case 0x0500:  // FT2232D
    case 0x0600:  // FT232R
    case 0x1000:  // FT-X
      return ClockOfChip(chips::Speed::Full);
    case 0x0700:  // FT2232H
    case 0x0800:  // FT4232H
    case 0x0900:  // FT232H
    case 0x2800:  // FT232HP and its kin
    case 0x2900:
    case 0x3000:
    case 0x3100:
    case 0x3200:
    case 0x3300:
    case 0x3600:  // FT4232HA
      return ClockOfChip(chips::Speed::High);
    default: break;
  }
  if (*bcdDevice < 0x0200) return CustomClock{12000000 / 16, 115200};  // SIO
  return std::nullopt;
}

CustomRange CustomRangeOf(const CustomClock& clock) {
  CustomRange range{kMinCustomRate, 0, 1, 0};
  if (clock.base < kMinCustomRate) return range;  // empty: takes nothing
  const std::int32_t fastest = std::min({kMaxCustomRate, clock.fastestRate, clock.base});
  // Rounded up so the rate cannot pass the limit: with base 750000 and fastest 115200 the divisor
  // is 7 (107142), where rounding down would give 6 (125000).
  range.minDivisor = (clock.base + fastest - 1) / fastest;
  range.maxRate = clock.base / range.minDivisor;
  range.maxDivisor = clock.base / kMinCustomRate;
  return range;
}

// rate must lie between 1 and base, since a larger one makes the divisor 0. Truncating the divisor
// favours the faster neighbour: 100000 from 750000 gives 7 and 107142.
CustomDivisorChoice ChooseCustomRate(std::int32_t rate, std::int32_t base) {
  CustomDivisorChoice c;
  c.requestedRate = rate;
  c.divisor = base / rate;
  c.resultingRate = base / c.divisor;
  c.deviationHundredths = DeviationHundredths(c.requestedRate, c.resultingRate);
  return c;
}

CustomDivisorChoice ChooseNearestCustomRate(std::int32_t rate, const CustomClock& clock) {
  const CustomRange range = CustomRangeOf(clock);
  // Needs a range that is not empty. Where it allows both, 100000 from 750000 has the candidates 7
  // (107142) and 8 (93750), and 8 is nearer.
  const std::int32_t below = std::clamp(clock.base / rate, range.minDivisor, range.maxDivisor);
  const std::int32_t above = std::min(below + 1, range.maxDivisor);
  CustomDivisorChoice faster = ChooseCustomDivisor(below, clock.base);
  CustomDivisorChoice slower = ChooseCustomDivisor(above, clock.base);
  for (CustomDivisorChoice* c : {&faster, &slower}) {
    // ChooseCustomDivisor() reports its own result as the rate requested, so both fields are set
    // again for the real request.
    c->requestedRate = rate;
    c->deviationHundredths = DeviationHundredths(rate, c->resultingRate);
  }
  const auto off = [rate](const CustomDivisorChoice& c) {
    return std::llabs(static_cast<long long>(c.resultingRate) - rate);
  };
  // On a tie the faster rate wins.
  return off(slower) < off(faster) ? slower : faster;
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
  // The sign is written apart because -5 / 100 is 0 and would lose it; 5 gives "0.05%".
  const std::int64_t h = std::llabs(hundredths);
  const std::int64_t frac = h % 100;
  text += std::to_string(h / 100) + (frac < 10 ? ".0" : ".") + std::to_string(frac) + "%";
  return text;
}

}  // namespace qvl
