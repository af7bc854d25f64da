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
