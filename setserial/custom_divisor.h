// Arithmetic of the serial driver's custom divisor: with "spd_cust" a port
// opened at 38400 bit/s runs at baud_base / divisor instead, baud_base being
// the clock the driver gives the port (24000000 for FTDI's full-speed chips,
// 60000000 for its hi-speed ones, read from the port where it can be). All
// integer division that truncates, as the driver itself computes the rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chips/ftdi_chips.h"

namespace qvl {

constexpr std::int32_t kCustomBaseRate = 24000000;       // a full-speed chip's baud_base
constexpr std::int32_t kHiSpeedBaseRate = 60000000;      // a hi-speed chip's
constexpr std::int32_t kRedirectedRate = 38400;          // the built-in rate being replaced
constexpr std::int64_t kDeviationLimitHundredths = 300;  // 3.00 %

// The ranges match each other: 24000000 / 40000 = 600, 24000000 / 24 = 1000000.
constexpr std::int32_t kMinCustomDivisor = 24;
constexpr std::int32_t kMaxCustomDivisor = 40000;
constexpr std::int32_t kMinCustomRate = 600;
constexpr std::int32_t kMaxCustomRate = 1000000;

// The clock a port's custom divisor divides and the fastest rate its chip
// runs (3000000, 12000000 on a hi-speed chip).
struct CustomClock {
  std::int32_t base = kCustomBaseRate;
  std::int32_t fastestRate = 3000000;
};
// A chip's clock as the Linux driver gives it, for where the port cannot be
// asked (a udev rule written for later): a chip that cannot be told gets
// the full-speed one.
CustomClock ClockOfChip(chips::Speed speed);

// The clock Linux's FTDI driver (ftdi_sio) gives a converter, by the
// device's bcdDevice as the driver tells its chip: 24000000 for the
// full-speed chips (FT232AM/BM/R, FT2232D, FT-X), 60000000 for the
// hi-speed ones (FT2232H, FT4232H, FT232H and the HP series), 750000 for
// the old SIO. Nothing for a revision the driver does not name or none.
std::optional<CustomClock> DriverClockOf(std::optional<std::uint16_t> bcdDevice);

// The rates and divisors a clock takes, matching each other: rates from 600
// up to 1000000, the base or the chip's fastest rate, whichever is lowest;
// divisors base / fastest ... base / 600. With 24000000 exactly the ranges
// above. Empty (minimum above maximum) for a base below 600.
struct CustomRange {
  std::int32_t minRate, maxRate, minDivisor, maxDivisor;
  bool TakesRate(std::int64_t rate) const { return rate >= minRate && rate <= maxRate; }
  bool TakesDivisor(std::int64_t d) const { return d >= minDivisor && d <= maxDivisor; }
};
CustomRange CustomRangeOf(const CustomClock& clock);

struct CustomDivisorChoice {
  std::int32_t requestedRate = 0;  // R: the rate asked for
  std::int32_t divisor = 0;        // D
  std::int32_t resultingRate = 0;  // S = base / D
  std::int64_t deviationHundredths =
      0;  // |R - S| in hundredths of a percent of R, cut, not rounded

  bool TooFar() const { return deviationHundredths > kDeviationLimitHundredths; }
};

// A wanted rate: the divisor is cut down, so the resulting rate is never
// below the wanted one. `rate` must be within the clock's range.
CustomDivisorChoice ChooseCustomRate(std::int32_t rate, std::int32_t base = kCustomBaseRate);

// A wanted rate for a command line: of the two divisors around clock /
// rate (within the clock's range) the one whose rate runs nearer the wanted
// one, the faster on a tie. `rate` must be within the clock's range.
CustomDivisorChoice ChooseNearestCustomRate(std::int32_t rate, const CustomClock& clock);

// A chosen divisor: the resulting rate counts as the wanted one, so the
// deviation is 0. `divisor` must be at least 1.
CustomDivisorChoice ChooseCustomDivisor(std::int32_t divisor, std::int32_t base = kCustomBaseRate);

// "%i" of a rate or divisor.
std::string FormatCustomInteger(std::int32_t value);

// The deviation as the panel shows it: two decimals and a percent sign,
// "3.01%". Always with "." whatever the process locale says.
std::string FormatDeviationHundredths(std::int64_t hundredths);

}  // namespace qvl
