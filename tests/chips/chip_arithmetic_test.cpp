// Each chip family's slot arithmetic against a model written from the chip
// maker's notes, not from the code under test:
// - a slot's divisor is its integer (bits 0-13) plus the eighths its code
//   (bits 14-16) stands for; 0 and 1 mean the base and two thirds of it;
// - the base is 3 MHz, or on a hi-speed chip 12 MHz when bit 17 is set;
// - a rate is stored as the largest divisor of a base not above
//   base / rate (so it never runs slower than asked); a hi-speed chip takes
//   whichever base gives the rate nearer the request, 3 MHz on a tie.
// The model finds that divisor by searching every slot a base can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "alias/typed_rate.h"
#include "chips/ftdi_chips.h"

namespace qvl {
namespace {

// Code -> eighths, from the chip maker's table.
constexpr int kEighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};

struct Candidate {
  double divisor;
  AliasSlot slot;
};

// Every divisor a slot can hold, smallest first.
const std::vector<Candidate>& AllDivisors() {
  static const std::vector<Candidate> all = [] {
    std::vector<Candidate> list = {{1.0, 0}, {1.5, 1}};
    for (AliasSlot integer = 2; integer <= 0x3FFF; ++integer)
      for (AliasSlot code = 0; code < 8; ++code)
        list.push_back({integer + kEighths[code] / 8.0, integer | code << 14});
    std::sort(list.begin(), list.end(),
              [](const Candidate& a, const Candidate& b) { return a.divisor < b.divisor; });
    return list;
  }();
  return all;
}

double ModelRate(AliasSlot slot, bool hiSpeed) {
  const bool high = slot >> 17 & 1;
  if (high && !hiSpeed) return std::nan("");
  const double base = high ? 12e6 : 3e6;
  const AliasSlot integer = slot & 0x3FFF;
  const AliasSlot code = slot >> 14 & 7;
  if (integer == 0 && code == 0) return base;
  if (integer == 1 && code == 0) return base / 1.5;
  if (integer < 2) return std::nan("");  // no sub-integer divisor below 2
  return base / (integer + kEighths[code] / 8.0);
}

// The largest divisor of `base` not above base / rate; none when the rate
// is faster than the base or its divisor's whole part needs more than 14
// bits.
std::optional<AliasSlot> ModelFromBase(double base, double rate) {
  const std::vector<Candidate>& all = AllDivisors();
  const double wanted = base / rate;
  if (std::floor(wanted) > 0x3FFF) return std::nullopt;
  auto it = std::upper_bound(all.begin(), all.end(), wanted,
                             [](double d, const Candidate& c) { return d < c.divisor; });
  if (it == all.begin()) return std::nullopt;  // faster than the base
  return std::prev(it)->slot;
}

std::optional<AliasSlot> ModelEncode(double rate, bool hiSpeed) {
  if (rate > (hiSpeed ? 12e6 : 3e6)) return std::nullopt;
  const std::optional<AliasSlot> low = ModelFromBase(3e6, rate);
  if (!hiSpeed) return low;
  std::optional<AliasSlot> high = ModelFromBase(12e6, rate);
  if (high) *high |= 1u << 17;
  if (!low || !high) return low ? low : high;
  const double lowOff = std::fabs(ModelRate(*low, true) - rate);
  const double highOff = std::fabs(ModelRate(*high, true) - rate);
  return highOff < lowOff ? high : low;
}

struct FamilyCase {
  const char* name;
  chips::Speed speed;
};

// Each family, and a port whose chip cannot be told (6010 without its USB
// node), which gets what every chip shares.
std::vector<FamilyCase> Cases() {
  std::vector<FamilyCase> cases;
  for (const chips::ChipFamily& f : chips::Families())
    cases.push_back({f.name, f.hiSpeed ? chips::Speed::High : chips::Speed::Full});
  cases.push_back({"6010 without revision", chips::SpeedOf(0x6010, std::nullopt)});
  return cases;
}

TEST(ChipArithmetic, EverySlotDecodesAsTheChipRunsIt) {
  for (const FamilyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const bool hi = c.speed == chips::Speed::High;
    const SlotCoding coding{TableLayout::FourByte, c.speed};
    for (AliasSlot integer : {0u, 1u, 2u, 3u, 52u, 312u, 10000u, 16383u})
      for (AliasSlot code = 0; code < 8; ++code)
        for (AliasSlot bit17 : {0u, 1u << 17}) {
          const AliasSlot slot = integer | code << 14 | bit17;
          const double expected = ModelRate(slot, hi);
          const double rate = SlotRate(slot, coding);
          if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(rate)) << std::hex << slot;
            EXPECT_EQ(SlotRateText(slot, coding), kInvalidRateText) << std::hex << slot;
          } else {
            EXPECT_DOUBLE_EQ(rate, expected) << std::hex << slot;
          }
        }
  }
}

TEST(ChipArithmetic, EveryRateIsStoredAsTheModelStoresIt) {
  std::vector<double> rates = {300,     301,     733,     734,     1200,     9600,    14400,
                               45000,   57600,   921600,  999999,  1000000,  1000001, 1500000,
                               2000000, 2000001, 2999999, 3000000, 3000001,  4000000, 5999999,
                               6000000, 7999999, 8000000, 8000001, 11999999, 12000000};
  for (double r = 300; r < 12e6; r *= 1.0123) rates.push_back(std::round(r));
  for (const FamilyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const bool hi = c.speed == chips::Speed::High;
    const SlotCoding coding{TableLayout::FourByte, c.speed};
    EXPECT_EQ(RatesOf(coding).highest, hi ? 12000000 : 3000000);
    for (double rate : rates) {
      const std::optional<AliasSlot> expected = ModelEncode(rate, hi);
      const std::optional<AliasSlot> slot = EncodeSlot(rate, coding);
      ASSERT_EQ(slot.has_value(), expected.has_value()) << rate;
      if (!slot) continue;
      EXPECT_EQ(*slot, *expected) << std::hex << rate << " gave " << *slot;
      // What a typed rate reports is what the slot runs.
      const TypedRate typed = EncodeTypedRate(rate, RateSource::Argument, coding);
      EXPECT_EQ(typed.slot, *slot) << rate;
      EXPECT_DOUBLE_EQ(typed.runs, ModelRate(*slot, hi)) << rate;
    }
  }
}

// The ends of each range, the two bases meeting at one rate, and the
// worked examples of the guide.
TEST(ChipArithmetic, RangeEndsTiesAndWorkedExamples) {
  const SlotCoding full{TableLayout::FourByte, chips::Speed::Full};
  const SlotCoding high{TableLayout::FourByte, chips::Speed::High};
  const struct {
    double rate;
    const SlotCoding& coding;
    std::optional<AliasSlot> slot;
    const char* hex;
  } cases[] = {
      {3000000, full, 0x0, "00 00 00 00"},
      {2000000, full, 0x1, "01 00 00 00"},
      {3000001, full, std::nullopt, ""},
      {300, full, 10000, "10 27 00 00"},
      {12000000, high, 0x20000, "00 00 02 00"},
      {8000000, high, 0x20001, "01 00 02 00"},
      {6000000, high, 0x20002, "02 00 02 00"},
      {12000001, high, std::nullopt, ""},
      // 1,000,000 is 3 MHz / 3 and 12 MHz / 12: the 3 MHz form.
      {1000000, high, 0x3, "03 00 00 00"},
      {3000000, high, 0x0, "00 00 00 00"},
      // 300 needs 40,000 from 12 MHz, more than 14 bits: only 3 MHz makes it.
      {300, high, 10000, "10 27 00 00"},
      // 4,000,000: 12 MHz / 3 exactly; 3 MHz cannot go above 3,000,000.
      {4000000, high, 0x20003, "03 00 02 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::optional<AliasSlot> slot = EncodeSlot(c.rate, c.coding);
    EXPECT_EQ(slot, c.slot);
    if (slot) {
      EXPECT_EQ(SlotHexText(*slot, c.coding), c.hex);
      EXPECT_DOUBLE_EQ(SlotRate(*slot, c.coding), c.rate);
    }
  }
}

// A slot with bit 17 on a chip without the 12 MHz base is never shown as a
// 3 MHz rate: its row is marked and it reads as no rate at all.
TEST(ChipArithmetic, BitSeventeenOnAFullSpeedChipIsNoRate) {
  AliasTable table = FactoryAliasTable();
  SetSlot(table, 9, 0x20034);
  for (chips::Speed speed : {chips::Speed::Full, chips::Speed::Unknown}) {
    const SlotCoding coding{TableLayout::FourByte, speed};
    EXPECT_TRUE(std::isnan(SlotRate(0x20034, coding)));
    EXPECT_EQ(SlotRateText(0x20034, coding), kInvalidRateText);
    EXPECT_TRUE(std::isnan(SlotDeviation(9, 0x20034, coding)));
  }
  EXPECT_TRUE(IsSlotAliased(9, 0x20034));
  EXPECT_EQ(AliasedSlotMask(table), 1u << 9);
}

// The older 2-byte fields hold no bit 17: a hi-speed chip's such table
// runs 3 MHz rates only.
TEST(ChipArithmetic, ATwoByteTableHasNoTwelveMegahertzBase) {
  const SlotCoding twoByte{TableLayout::TwoByte, chips::Speed::High};
  EXPECT_EQ(RatesOf(twoByte).highest, 3000000);
  EXPECT_EQ(EncodeSlot(6000000, twoByte), std::nullopt);
  EXPECT_EQ(EncodeSlot(1000000, twoByte), AliasSlot{3});
}

}  // namespace
}  // namespace qvl
