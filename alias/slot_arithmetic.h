// The arithmetic of a slot: the divisor it holds, the rate it runs at on
// a chip, the slot for a requested rate and how far it runs from it.
#pragma once

#include <cstdint>
#include <optional>

#include "alias/alias_table.h"

namespace qvl {

// Bit 17: on a hi-speed chip the slot runs from the 12 MHz base.
bool UsesHighBase(AliasSlot value);

// (value & kMaxDivisorInteger) + fraction of the code in bits 14-16.
double DecodeDivisor(AliasSlot value);

// The rate a slot runs at. Divisor 0 runs at 3,000,000 and divisor 1 at
// 2,000,000 (the chip's special cases); other divisors below 2 are not
// valid for the chip and give NaN. With bit 17 on a hi-speed chip the same
// from 12 MHz (12,000,000 and 8,000,000); bit 17 on any other chip: NaN,
// never silently a 3 MHz rate.
double SlotRate(AliasSlot value, const SlotCoding& coding = {});

// The largest divisor the chip accepts that does not exceed 3,000,000 / rate:
// a multiple of 1/8 from 2 upwards, or 1.5 (stored as integer 1, code 0) or
// 1 (stored as integer 0, code 0). Fails, leaving the out-values untouched,
// for a rate below 1, above 3,000,000 or NaN. The integer part is not
// limited to 14 bits (rate 1 gives 3,000,000); MakeSlot keeps the low bits.
// In the 2-byte layout the steps are those its codes have: 0, 1/8, 1/4, 1/2.
bool EncodeRate(double rate, std::int32_t* integerPart, int* fractionCode,
                const SlotCoding& coding = {});

// The slot for a requested rate: on a full-speed chip EncodeRate's; on a
// hi-speed chip the storable value nearest to the rate, from 3 MHz or from
// 12 MHz (bit 17), the 3 MHz form on a tie. Nothing for a rate below 1,
// above RatesOf(coding).highest or NaN.
std::optional<AliasSlot> EncodeSlot(double rate, const SlotCoding& coding = {});

// How far a rate may be from the one asked for before a serial link
// stops working reliably.
constexpr double kRateTolerancePercent = 3.0;

// How far the rate `slot` runs at is from `requested`, in percent of it;
// positive when faster. NaN for a slot that runs at no valid rate.
double RequestDeviation(double requested, AliasSlot slot, const SlotCoding& coding = {});

// The rates the chip can run at that lie nearest to `rate` (1 ...
// RatesOf(coding).highest): the slowest one not below it and the fastest one not above
// it (equal when the rate is exact); on a hi-speed chip from either base.
void NeighbouringRates(double rate, double* atOrAbove, double* atOrBelow,
                       const SlotCoding& coding = {});

// ((code & 7) << 14) | (integer & kMaxDivisorInteger); bits 17-31 zero.
AliasSlot MakeSlot(std::int32_t integerPart, int fractionCode);

// Factory divisor of a rate slot (1-13, 15); 0 otherwise.
double StandardDivisor(int index);

// A rate slot is aliased when its divisor (bits 0-17) differs from its
// standard one (bit 17 clear). Bits 18-31 never take part. Slots 0 and 14
// are never aliased.
bool IsSlotAliased(int index, AliasSlot value);

// Deviation in percent from the standard rate; 0 for aliased slots, NaN
// where the divisor is not valid for the chip.
double SlotDeviation(int index, AliasSlot value, const SlotCoding& coding = {});

// Bit i set for each aliased rate slot i.
std::uint32_t AliasedSlotMask(const AliasTable& table);

}  // namespace qvl
