#include "setserial/custom_divisor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "worked_values.h"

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
