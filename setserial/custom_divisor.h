// Arithmetic of the serial driver's custom divisor: with "spd_cust" a port
// opened at 38400 bit/s runs at 24000000 / divisor instead. All integer
// division that truncates, as the driver itself computes the rate.
#pragma once

#include <cstdint>
#include <string>

namespace qvl {

constexpr std::int32_t kCustomBaseRate = 24000000;       // the divisor's reference clock
constexpr std::int32_t kRedirectedRate = 38400;          // the built-in rate being replaced
constexpr std::int64_t kDeviationLimitHundredths = 300;  // 3.00 %

// The ranges match each other: 24000000 / 40000 = 600, 24000000 / 24 = 1000000.
constexpr std::int32_t kMinCustomDivisor = 24;
constexpr std::int32_t kMaxCustomDivisor = 40000;
constexpr std::int32_t kMinCustomRate = 600;
constexpr std::int32_t kMaxCustomRate = 1000000;

struct CustomDivisorChoice {
  std::int32_t requestedRate = 0;  // R: the rate asked for
  std::int32_t divisor = 0;        // D
  std::int32_t resultingRate = 0;  // S = 24000000 / D
  std::int64_t deviationHundredths =
      0;  // |R - S| in hundredths of a percent of R, cut, not rounded

  bool TooFar() const { return deviationHundredths > kDeviationLimitHundredths; }
};

// A wanted rate: the divisor is cut down, so the resulting rate is never
// below the wanted one. `rate` must be at least 1 (the panel keeps 600+).
CustomDivisorChoice ChooseCustomRate(std::int32_t rate);

// A chosen divisor: the resulting rate counts as the wanted one, so the
// deviation is 0. `divisor` must be at least 1 (the panel keeps 24+).
CustomDivisorChoice ChooseCustomDivisor(std::int32_t divisor);

// "%i" of a rate or divisor.
std::string FormatCustomInteger(std::int32_t value);

// The deviation as the panel shows it: two decimals and a percent sign,
// "3.01%". Always with "." whatever the process locale says.
std::string FormatDeviationHundredths(std::int64_t hundredths);

}  // namespace qvl
