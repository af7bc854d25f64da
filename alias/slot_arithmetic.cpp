#include "alias/slot_arithmetic.h"

#include <cmath>

namespace qvl {

namespace {

// FTDI's sub-integer divisor encoding: fraction of each 3-bit code...
constexpr double kCodeFraction[8] = {0, 0.5, 0.25, 0.125, 0.375, 0.625, 0.75, 0.875};
// ...and the code of each number of eighths.
constexpr int kEighthsCode[8] = {0, 3, 2, 4, 1, 5, 6, 7};

// The rate of a divisor from a base: 0 and 1 are the chip's special cases
// (the base, and two thirds of it); other divisors below 2 are not allowed.
double RateFrom(double base, double divisor) {
  if (divisor == 0) return base;
  if (divisor == 1) return base * 2 / 3;
  if (divisor < 2) return std::nan("");
  return base / divisor;
}

// EncodeRate from any base.
bool EncodeFrom(double base, double rate, std::int32_t* integerPart, int* fractionCode,
                const SlotCoding& coding) {
  if (!(rate >= 1) || !(rate <= base)) return false;  // NaN fails both
  const double d = base / rate;
  std::int32_t integer;
  int code;
  if (d >= 2) {
    const double f = std::floor(d);
    integer = static_cast<std::int32_t>(f);
    int k = static_cast<int>((d - f) / 0.125) & 7;
    // The 2-byte fields have eighths 0, 1, 2 and 4 only: the largest of
    // them not above the one wanted.
    if (coding.layout == TableLayout::TwoByte) k = k >= 4 ? 4 : k >= 2 ? 2 : k;
    code = kEighthsCode[k];
  } else if (d >= 1.5) {
    integer = 1;  // divisor value 1: two thirds of the base
    code = 0;
  } else {
    integer = 0;  // divisor value 0: the base
    code = 0;
  }
  *integerPart = integer;
  *fractionCode = code;
  return true;
}

// The slot from one base for a rate, or nothing when the base cannot make
// it.
std::optional<AliasSlot> SlotFrom(double base, double rate, const SlotCoding& coding) {
  std::int32_t integer = 0;
  int code = 0;
  if (!EncodeFrom(base, rate, &integer, &code, coding)) return std::nullopt;
  // Beyond 14 bits (below about 183 bit/s from 3 MHz, 733 from 12 MHz) the
  // base cannot make the rate; a slot would keep only the low bits.
  if (integer > kMaxDivisorInteger) return std::nullopt;
  const AliasSlot slot = MakeSlot(integer, code);
  return base == kBaseClock ? slot : slot | kHighClockBit;
}

// NeighbouringRates from one base: the divisors the chip takes are 1 (the
// base), 1.5 (two thirds of it), then 2 and up in steps of 1/8 (in the
// 2-byte layout: 0, 1/8, 1/4, 1/2 of each whole number). EncodeFrom picks
// the largest not above base / rate; the next one up is the neighbour
// below. False when the base cannot make the rate at all.
bool NeighboursFrom(double base, double rate, double* atOrAbove, double* atOrBelow,
                    const SlotCoding& coding) {
  std::int32_t integer = 0;
  int code = 0;
  if (!EncodeFrom(base, rate, &integer, &code, coding)) return false;
  const AliasSlot slot = MakeSlot(integer, code);
  *atOrAbove = RateFrom(base, DecodeDivisor(slot));
  const double d = base / rate;
  const double lower = integer == 0 ? 1 : integer == 1 ? 1.5 : DecodeDivisor(slot);
  double step = 0.125;
  if (coding.layout == TableLayout::TwoByte && lower >= 2) {
    const double fraction = lower - std::floor(lower);
    step = fraction < 0.125 ? 0.125 : fraction < 0.25 ? 0.125 : fraction < 0.5 ? 0.25 : 0.5;
  }
  const double upper = lower >= d ? lower : lower == 1 ? 1.5 : lower == 1.5 ? 2 : lower + step;
  *atOrBelow = base / upper;
  return true;
}

}  // namespace

bool UsesHighBase(AliasSlot value) { return (value & kHighClockBit) != 0; }

double DecodeDivisor(AliasSlot value) {
  return static_cast<double>(value & kMaxDivisorInteger) + kCodeFraction[(value >> 14) & 7];
}

double SlotRate(AliasSlot value, const SlotCoding& coding) {
  const double divisor = DecodeDivisor(value);
  if (!UsesHighBase(value)) return RateFrom(kBaseClock, divisor);
  // Only a hi-speed chip has the 12 MHz base; no 2-byte field has bit 17.
  if (coding.speed != chips::Speed::High || coding.layout != TableLayout::FourByte)
    return std::nan("");
  return RateFrom(kHighBaseClock, divisor);
}

bool EncodeRate(double rate, std::int32_t* integerPart, int* fractionCode,
                const SlotCoding& coding) {
  return EncodeFrom(kBaseClock, rate, integerPart, fractionCode, coding);
}

std::optional<AliasSlot> EncodeSlot(double rate, const SlotCoding& coding) {
  const int highest = RatesOf(coding).highest;
  if (!(rate >= 1) || !(rate <= highest)) return std::nullopt;
  const std::optional<AliasSlot> low = SlotFrom(kBaseClock, rate, coding);
  if (highest == kHighestAliasRate) return low;
  const std::optional<AliasSlot> high = SlotFrom(kHighBaseClock, rate, coding);
  if (!low) return high;
  if (!high) return low;
  // The storable value nearest to the rate; the 3 MHz form on a tie.
  const double lowOff = std::fabs(SlotRate(*low, coding) - rate);
  const double highOff = std::fabs(SlotRate(*high, coding) - rate);
  return highOff < lowOff ? high : low;
}

double RequestDeviation(double requested, AliasSlot slot, const SlotCoding& coding) {
  return (SlotRate(slot, coding) - requested) / requested * 100.0;
}

void NeighbouringRates(double rate, double* atOrAbove, double* atOrBelow,
                       const SlotCoding& coding) {
  NeighboursFrom(kBaseClock, rate, atOrAbove, atOrBelow, coding);
  if (RatesOf(coding).highest == kHighestAliasRate) return;
  // A hi-speed chip runs the rates of both bases: the nearest of either.
  double above = 0, below = 0;
  if (!NeighboursFrom(kHighBaseClock, rate, &above, &below, coding)) return;
  if (!(*atOrAbove >= rate) || (above >= rate && above < *atOrAbove)) *atOrAbove = above;
  if (!(*atOrBelow <= rate) || below > *atOrBelow) *atOrBelow = below;
}

AliasSlot MakeSlot(std::int32_t integerPart, int fractionCode) {
  return (static_cast<AliasSlot>(fractionCode & 7) << 14) |
         (static_cast<AliasSlot>(integerPart) & kMaxDivisorInteger);
}

double StandardDivisor(int index) {
  std::int32_t integer = 0;
  int code = 0;
  if (!IsRateSlot(index) || !EncodeRate(StandardRate(index), &integer, &code)) return 0;
  return integer + kCodeFraction[code];
}

bool IsSlotAliased(int index, AliasSlot value) {
  if (!IsRateSlot(index)) return false;
  return UsesHighBase(value) || DecodeDivisor(value) != StandardDivisor(index);
}

double SlotDeviation(int index, AliasSlot value, const SlotCoding& coding) {
  if (!IsRateSlot(index)) return 0;
  const double rate = SlotRate(value, coding);
  if (std::isnan(rate)) return rate;
  if (IsSlotAliased(index, value)) return 0;  // the rate is measured against itself
  const double standard = StandardRate(index);
  return std::fabs(rate - standard) / standard * 100.0;
}

std::uint32_t AliasedSlotMask(const AliasTable& table) {
  std::uint32_t mask = 0;
  for (int i = 1; i < kAliasSlotCount; ++i)
    if (IsRateSlot(i) && IsSlotAliased(i, GetSlot(table, i))) mask |= 1u << i;
  return mask;
}

}  // namespace qvl
