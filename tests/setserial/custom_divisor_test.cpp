#include "setserial/custom_divisor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/setserial/worked_values.h"

namespace qvl {
namespace {

TEST(CustomDivisor, RateChoiceMatchesWorkedValues) {
  for (const test::RateCase& c : test::kRateCases) {
    SCOPED_TRACE(c.requested);
    const CustomDivisorChoice got = ChooseCustomRate(c.requested);
    EXPECT_EQ(got.requestedRate, c.requested);
    EXPECT_EQ(got.divisor, c.divisor);
    EXPECT_EQ(got.resultingRate, c.resulting);
    EXPECT_EQ(FormatDeviationHundredths(got.deviationHundredths), c.deviation);
    EXPECT_EQ(got.TooFar(), c.red);
  }
}

TEST(CustomDivisor, DivisorChoiceKeepsTheDivisorAndHasNoDeviation) {
  for (const test::DivisorCase& c : test::kDivisorCases) {
    SCOPED_TRACE(c.divisor);
    const CustomDivisorChoice got = ChooseCustomDivisor(c.divisor);
    EXPECT_EQ(got.divisor, c.divisor);
    EXPECT_EQ(got.resultingRate, c.rate);
    EXPECT_EQ(got.requestedRate, c.rate);
    EXPECT_EQ(got.deviationHundredths, 0);
  }
}

// The toolkit switches to the user's locale; a German one must not turn
// "3.01%" into "3,01%".
// The ranges follow the port's clock: a full-speed FTDI chip's gives the
// panel's own, a hi-speed chip's divides 60 MHz, a plain UART's 115200
// reaches no rate above its clock.
TEST(CustomDivisor, RangesFollowThePortsClock) {
  const struct {
    CustomClock clock;
    CustomRange range;
  } cases[] = {
      {{24000000, 3000000}, {600, 1000000, 24, 40000}},
      {{60000000, 12000000}, {600, 1000000, 60, 100000}},
      {{115200, 115200}, {600, 115200, 1, 192}},
      {{1843200, 1843200}, {600, 921600, 2, 3072}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock.base);
    const CustomRange r = CustomRangeOf(c.clock);
    EXPECT_EQ(r.minRate, c.range.minRate);
    EXPECT_EQ(r.maxRate, c.range.maxRate);
    EXPECT_EQ(r.minDivisor, c.range.minDivisor);
    EXPECT_EQ(r.maxDivisor, c.range.maxDivisor);
    EXPECT_FALSE(r.TakesRate(r.maxRate + 1));
    EXPECT_FALSE(r.TakesDivisor(r.minDivisor - 1));
  }
  EXPECT_FALSE(CustomRangeOf({500, 500}).TakesRate(500)) << "a clock below 600 takes nothing";
  // 60 MHz: 45000 bit/s is divisor 1333, running 45011.
  const CustomDivisorChoice hi = ChooseCustomRate(45000, 60000000);
  EXPECT_EQ(hi.divisor, 1333);
  EXPECT_EQ(hi.resultingRate, 45011);
  EXPECT_EQ(ClockOfChip(chips::Speed::High).base, 60000000);
  EXPECT_EQ(ClockOfChip(chips::Speed::Unknown).base, 24000000);
}

// qvlctl's rates: of the two divisors around clock / rate the nearer rate.
// A 16550's 115200 cannot make 45000 within 3 % either way.
TEST(CustomDivisor, TheNearestDivisorForACommandLine) {
  const struct {
    std::int32_t rate;
    CustomClock clock;
    std::int32_t divisor, resulting;
    bool far;
  } cases[] = {
      {45000, {24000000, 3000000}, 533, 45028, false},   // 45028 beats 44943
      {728084, {24000000, 3000000}, 33, 727272, false},  // the panel's 32 is 3.01 % off
      {960001, {24000000, 3000000}, 25, 960000, false},
      {1000000, {24000000, 3000000}, 24, 1000000, false},
      {600, {24000000, 3000000}, 40000, 600, false},  // never past the range
      {45000, {115200, 115200}, 3, 38400, true},      // 2 would run 57600 (+28 %)
      {45000, {60000000, 12000000}, 1333, 45011, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " of " + std::to_string(c.clock.base));
    const CustomDivisorChoice got = ChooseNearestCustomRate(c.rate, c.clock);
    EXPECT_EQ(got.requestedRate, c.rate);
    EXPECT_EQ(got.divisor, c.divisor);
    EXPECT_EQ(got.resultingRate, c.resulting);
    EXPECT_EQ(got.TooFar(), c.far);
  }
}

// The clock ftdi_sio gives a converter, told by bcdDevice as the driver
// tells the chip; a revision it does not name is no guess.
TEST(CustomDivisor, TheDriversClockByRevision) {
  const struct {
    std::optional<std::uint16_t> revision;
    std::int32_t base;  // 0: not known
  } cases[] = {{0x0400, 24000000}, {0x0600, 24000000}, {0x1000, 24000000}, {0x0500, 24000000},
               {0x0700, 60000000}, {0x0900, 60000000}, {0x3300, 60000000}, {0x0100, 750000},
               {0x2000, 0},        {std::nullopt, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision ? *c.revision : -1);
    const std::optional<CustomClock> clock = DriverClockOf(c.revision);
    EXPECT_EQ(clock ? clock->base : 0, c.base);
  }
}

TEST(CustomDivisor, DeviationTextIgnoresTheLocale) {
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not generated";
  const std::string text = FormatDeviationHundredths(301);
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(text, "3.01%");
  EXPECT_EQ(FormatDeviationHundredths(6), "0.06%");
  EXPECT_EQ(FormatDeviationHundredths(1250), "12.50%");
}

}  // namespace
}  // namespace qvl
