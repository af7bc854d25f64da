// The divisor panel's worked values, shared by the arithmetic tests and the
// panel tests that drive the same cases through spin events.
#pragma once

#include <cstdint>

namespace qvl::test {

struct RateCase {
  std::int32_t requested;
  std::int32_t divisor;
  std::int32_t resulting;
  const char* deviation;
  bool red;
};

// Consecutive rows differ, so driving them in order changes the control
// every time. 728084 / 728085 sit on both sides of the 3 % limit: the
// deviation is cut, not rounded, so 3.0099 % shows 3.00 % and is not red.
inline constexpr RateCase kRateCases[] = {
    {600, 40000, 600, "0.00%", false},     {38400, 625, 38400, "0.00%", false},
    {45000, 533, 45028, "0.06%", false},   {57600, 416, 57692, "0.15%", false},
    {115200, 208, 115384, "0.15%", false}, {230400, 104, 230769, "0.16%", false},
    {250000, 96, 250000, "0.00%", false},  {700000, 34, 705882, "0.84%", false},
    {728084, 32, 750000, "3.01%", true},   {728085, 32, 750000, "3.00%", false},
    {960001, 24, 1000000, "4.16%", true},  {1000000, 24, 1000000, "0.00%", false},
};

struct DivisorCase {
  std::int32_t divisor;
  std::int32_t rate;
};

// 39999 and 40000 both give 600: the divisor chosen is kept, not recomputed
// from the rate.
inline constexpr DivisorCase kDivisorCases[] = {
    {24, 1000000}, {26, 923076}, {625, 38400}, {39999, 600}, {40000, 600},
};

}  // namespace qvl::test
