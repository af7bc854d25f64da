#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "alias/typed_rate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace qvl {
namespace {

double Divisor(std::int32_t integer, int code) { return DecodeDivisor(MakeSlot(integer, code)); }

// ---- requested rate -> slot -> what the grid shows ----

struct Conversion {
  double requested;
  std::int32_t integer;
  int code;
  AliasSlot slot;
  const char* divisor;
  const char* shown;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << "rate " << c.requested; }

class EncodeRateTable : public ::testing::TestWithParam<Conversion> {};

TEST_P(EncodeRateTable, EncodesAndShows) {
  const Conversion& c = GetParam();
  std::int32_t integer = -1;
  int code = -1;
  ASSERT_TRUE(EncodeRate(c.requested, &integer, &code));
  EXPECT_EQ(integer, c.integer);
  EXPECT_EQ(code, c.code);
  const AliasSlot slot = MakeSlot(integer, code);
  EXPECT_EQ(slot, c.slot);
  EXPECT_EQ(SlotDivisorText(slot), c.divisor);
  EXPECT_EQ(SlotRateText(slot), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Worked, EncodeRateTable,
                         ::testing::Values(Conversion{45000, 66, 5, 0x14042, "66.625", "45028"},
                                           Conversion{57600, 52, 0, 0x34, "52", "57692"},
                                           Conversion{57693, 51, 7, 0x1C033, "51.875", "57831"},
                                           Conversion{9600, 312, 1, 0x4138, "312.5", "9600"},
                                           Conversion{14400, 208, 2, 0x80D0, "208.25", "14405"},
                                           Conversion{250000, 12, 0, 0xC, "12", "250000"},
                                           Conversion{300, 10000, 0, 0x2710, "10000", "300"},
                                           Conversion{921600, 3, 2, 0x8003, "3.25",
                                                      "923076"},  // truncated, not rounded
                                           Conversion{1500000, 2, 0, 0x2, "2", "1500000"},
                                           // The chip's own encodings above 1.5 MBaud: divisor
                                           // value 1 runs at 2 MBaud, value 0 at 3 MBaud.
                                           Conversion{2000000, 1, 0, 0x1, "1", "2000000"},
                                           Conversion{1500001, 1, 0, 0x1, "1", "2000000"},
                                           Conversion{2000001, 0, 0, 0x0, "0", "3000000"},
                                           Conversion{3000000, 0, 0, 0x0, "0", "3000000"}),
                         [](const ::testing::TestParamInfo<Conversion>& info) {
                           return "Rate" + std::to_string(static_cast<long>(info.param.requested));
                         });

TEST(EncodeRate, FailsAndLeavesOutValuesUntouched) {
  const double bad[] = {
      0.5,       0.999,   0,        -300,     std::nan(""),
      3000000.5, 7500000, 10000000, 12000000, std::numeric_limits<double>::infinity()};
  for (double rate : bad) {
    std::int32_t integer = 1234;
    int code = 5;
    EXPECT_FALSE(EncodeRate(rate, &integer, &code)) << rate;
    EXPECT_EQ(integer, 1234) << rate;
    EXPECT_EQ(code, 5) << rate;
  }
}

TEST(EncodeRate, RateOneOverflowsTheFourteenBitField) {
  std::int32_t integer = 0;
  int code = -1;
  ASSERT_TRUE(EncodeRate(1, &integer, &code));
  EXPECT_EQ(integer, 3000000);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(MakeSlot(integer, code), 3000000u & 0x3FFF);  // only the low 14 bits survive
  // 184 is the lowest rate whose divisor still fits.
  ASSERT_TRUE(EncodeRate(184, &integer, &code));
  EXPECT_LE(integer, 0x3FFF);
  ASSERT_TRUE(EncodeRate(183, &integer, &code));
  EXPECT_EQ(integer, 16393);
}

// Against exact integer arithmetic: the divisor must be floor(24e6 / R)
// eighths for every rate the chip reaches with divisors of 2 and up.
TEST(EncodeRate, MatchesIntegerReferenceForEveryRate) {
  int mismatches = 0;
  for (std::int64_t rate = 184; rate <= 1500000; ++rate) {
    std::int32_t integer = 0;
    int code = 0;
    ASSERT_TRUE(EncodeRate(static_cast<double>(rate), &integer, &code));
    const std::int64_t eighths = 24000000 / rate;
    const double expected = static_cast<double>(eighths) / 8.0;
    if (Divisor(integer, code) != expected && ++mismatches <= 10)
      ADD_FAILURE() << "rate " << rate << ": " << Divisor(integer, code) << " != " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(EncodeRate, RateShownNeverBelowRequested) {
  for (double rate : {184.0, 300.0, 777.7, 45000.0, 57693.0, 1499999.0, 1500001.0, 2999999.0}) {
    std::int32_t integer = 0;
    int code = 0;
    ASSERT_TRUE(EncodeRate(rate, &integer, &code));
    EXPECT_GE(SlotRate(MakeSlot(integer, code)), rate);
  }
}

// ---- the factory table, slot by slot ----

struct FactoryRow {
  int slot;
  const char* divisor;
  const char* rate;
  const char* deviation;
  const char* hex;
};

// The chip's rates around a request: what is stored (never slower) and the
// next slower one; near the top the steps are coarse (3 M, 2 M, 1.5 M).
TEST(NeighbouringRates, BracketTheRequest) {
  const struct {
    double requested, above, below;
  } cases[] = {
      {45000, 3000000.0 / 66.625, 3000000.0 / 66.75},
      {1000000, 1000000, 1000000},  // divisor 3 exactly
      {2500000, 3000000, 2000000},  // between the two special divisors
      {2000001, 3000000, 2000000},
      {2000000, 2000000, 2000000},
      {1600000, 2000000, 1500000},  // nothing between 1.5 and 2
      {1400000, 3000000.0 / 2.125, 3000000.0 / 2.25},
      {3000000, 3000000, 3000000},
  };
  for (const auto& c : cases) {
    double above = 0, below = 0;
    NeighbouringRates(c.requested, &above, &below);
    EXPECT_DOUBLE_EQ(above, c.above) << c.requested;
    EXPECT_DOUBLE_EQ(below, c.below) << c.requested;
    std::int32_t integer = 0;
    int code = 0;
    ASSERT_TRUE(EncodeRate(c.requested, &integer, &code));
    EXPECT_DOUBLE_EQ(SlotRate(MakeSlot(integer, code)), above) << "what is stored";
  }
  EXPECT_NEAR(RequestDeviation(2500000, MakeSlot(0, 0)), 20.0, 1e-9);
  EXPECT_NEAR(RequestDeviation(45000, MakeSlot(66, 5)), 0.0622, 1e-3);
}

TEST(FactoryTable, DecodesSlotBySlot) {
  const FactoryRow rows[] = {
      {1, "10000", "300", "0.00%", "10 27 00 00"},
      {2, "5000", "600", "0.00%", "88 13 00 00"},
      {3, "2500", "1200", "0.00%", "C4 09 00 00"},
      {4, "1250", "2400", "0.00%", "E2 04 00 00"},
      {5, "625", "4800", "0.00%", "71 02 00 00"},
      {6, "312.5", "9600", "0.00%", "38 41 00 00"},
      {7, "156.25", "19200", "0.00%", "9C 80 00 00"},
      {8, "78.125", "38400", "0.00%", "4E C0 00 00"},
      {9, "52", "57692", "0.16%", "34 00 00 00"},
      {10, "26", "115384", "0.16%", "1A 00 00 00"},
      {11, "13", "230769", "0.16%", "0D 00 00 00"},
      {12, "6.5", "461538", "0.16%", "06 40 00 00"},
      {13, "3.25", "923076", "0.16%", "03 80 00 00"},
      {15, "208.25", "14405", "0.04%", "D0 80 00 00"},
  };
  const AliasTable table = FactoryAliasTable();
  EXPECT_EQ(GetSlot(table, 0), 0x3F3F0011u);
  EXPECT_EQ(GetSlot(table, 14), 0u);
  for (const auto& row : rows) {
    SCOPED_TRACE(SlotLabel(row.slot));
    const AliasSlot v = GetSlot(table, row.slot);
    EXPECT_EQ(SlotDivisorText(v), row.divisor);
    EXPECT_EQ(SlotRateText(v), row.rate);
    EXPECT_EQ(SlotDeviationText(row.slot, v), row.deviation);
    EXPECT_EQ(SlotHexText(v), row.hex);
    EXPECT_FALSE(IsSlotAliased(row.slot, v));
    // Encoding the standard rate gives back the factory slot.
    std::int32_t integer = 0;
    int code = 0;
    ASSERT_TRUE(EncodeRate(StandardRate(row.slot), &integer, &code));
    EXPECT_EQ(MakeSlot(integer, code), v);
    EXPECT_EQ(StandardDivisor(row.slot), DecodeDivisor(v));
  }
  EXPECT_NEAR(SlotDeviation(9, GetSlot(table, 9)), 0.1603, 1e-4);
  EXPECT_NEAR(SlotDeviation(15, GetSlot(table, 15)), 0.0400, 1e-4);
}

TEST(FactoryTable, BothFormsAgree) {
  std::uint8_t raw[kAliasTableSize] = {};
  FactoryAliasTable(raw);
  const AliasTable table = FactoryAliasTable();
  EXPECT_TRUE(std::equal(table.begin(), table.end(), raw));
}

// ---- the alias test and mask ----

TEST(AliasedSlotMask, Cases) {
  AliasTable table = FactoryAliasTable();
  EXPECT_EQ(AliasedSlotMask(table), 0u);

  SetSlot(table, 9, 0x60);  // 57600 -> 31250
  EXPECT_EQ(AliasedSlotMask(table), 0x200u);
  EXPECT_EQ(SlotRateText(0x60), "31250");
  EXPECT_EQ(SlotDeviationText(9, 0x60), "0.00%");  // aliased rows show no deviation

  // Bits 18-31 are carried, never judged or shown.
  table = FactoryAliasTable();
  for (int i = 1; i < kAliasSlotCount; ++i) SetSlot(table, i, GetSlot(table, i) | 0xFFFC0000u);
  EXPECT_EQ(AliasedSlotMask(table), 0u);
  const AliasSlot dirty = 0x34u | 0xFFFC0000u;
  EXPECT_EQ(SlotHexText(dirty), "34 00 00 00");
  EXPECT_EQ(SlotRateText(dirty), "57692");
  EXPECT_EQ(SlotDivisorText(dirty), "52");
  EXPECT_EQ(SlotDeviationText(9, dirty), "0.16%");
  EXPECT_EQ(SlotHexText(0x14042), "42 40 01 00");

  // Bit 17 picks a hi-speed chip's 12 MHz base: no standard divisor has
  // it, and a full-speed chip runs no rate the program could name with it.
  table = FactoryAliasTable();
  SetSlot(table, 9, 0x20034u);
  EXPECT_EQ(AliasedSlotMask(table), 0x200u);
  const SlotCoding high{TableLayout::FourByte, chips::Speed::High};
  EXPECT_EQ(SlotRateText(0x20034u, high), "230769");  // 12 MHz / 52
  EXPECT_EQ(SlotHexText(0x20034u, high), "34 00 02 00");
  EXPECT_EQ(SlotRateText(0x20034u), kInvalidRateText);

  // Header and reserved words are never rated, whatever they hold (a
  // header whose flags byte keeps the 4-byte layout).
  table = FactoryAliasTable();
  SetSlot(table, 0, 0x70);
  SetSlot(table, 14, 0x60);
  EXPECT_EQ(AliasedSlotMask(table), 0u);
  EXPECT_FALSE(IsSlotAliased(0, 0x60));
  EXPECT_FALSE(IsSlotAliased(14, 0x60));
  EXPECT_EQ(StandardRate(0), 0);
  EXPECT_EQ(StandardRate(14), 0);
}

// ---- divisors below 2: what the chip does with them ----

struct SmallDivisor {
  AliasSlot slot;
  const char* divisor;
  const char* rate;
  const char* deviation;
};

TEST(SmallDivisors, ShownAsTheChipRunsThem) {
  const SmallDivisor rows[] = {
      {0x0, "0", "3000000", "0.00%"},          // divisor value 0: 3 MBaud
      {0x1, "1", "2000000", "0.00%"},          // divisor value 1: 2 MBaud
      {0x8000, "0.25", "invalid", "invalid"},  // sub-integer below 2: not allowed
      {0x4001, "1.5", "invalid", "invalid"},    {0x1C001, "1.875", "invalid", "invalid"},
      {0x1C000, "0.875", "invalid", "invalid"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.divisor);
    EXPECT_EQ(SlotDivisorText(row.slot), row.divisor);
    EXPECT_EQ(SlotRateText(row.slot), row.rate);
    EXPECT_EQ(SlotDeviationText(9, row.slot), row.deviation);
    EXPECT_TRUE(IsSlotAliased(9, row.slot));
  }
  AliasTable table = FactoryAliasTable();
  SetSlot(table, 13, 0);
  SetSlot(table, 12, 0x4001);
  EXPECT_EQ(AliasedSlotMask(table), (1u << 13) | (1u << 12));
}

// ---- texts are locale-independent ----

TEST(Texts, UseAPointUnderACommaLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::string localePrinted = probe;
  const std::string divisor = SlotDivisorText(0x4138);
  const std::string deviation = SlotDeviationText(9, 0x34);
  const TypedRate parsed = ReadTypedRate("4.5e4", RateSource::Argument, {});
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(localePrinted, "1,5") << "the locale did not switch the separator";
  EXPECT_EQ(divisor, "312.5");
  EXPECT_EQ(deviation, "0.16%");
  EXPECT_EQ(parsed.status, TypedRate::Status::Ok);
  EXPECT_EQ(parsed.requested, 45000);
}

// ---- typed rates ----

// What qvlctl takes: any number whose value is whole (an exponent too),
// refused outside the chip's range (a number too large for a double
// among them); a fraction refused, as the window refuses it; anything that
// is no number refused as such.
TEST(ReadTypedRate, AnArgumentIsAnyNumberInTheRange) {
  using S = TypedRate::Status;
  struct Case {
    const char* text;
    S status;
    double value;
  };
  const Case cases[] = {
      {"45000", S::Ok, 45000},      {"45000.5", S::NotWhole, 45000.5},
      {"31250.0", S::Ok, 31250},    {"1e999", S::OutOfRange, HUGE_VAL},
      {"1e5", S::Ok, 100000},       {" 300", S::Ok, 300},
      {"+300", S::Ok, 300},         {"-5", S::OutOfRange, -5},
      {"299", S::OutOfRange, 299},  {"3000001", S::OutOfRange, 3000001},
      {"", S::NotANumber, 0},       {"   ", S::NotANumber, 0},
      {"45000 ", S::NotANumber, 0}, {"45k", S::NotANumber, 0},
      {"abc", S::NotANumber, 0},    {"+-3", S::NotANumber, 0},
      {"45,5", S::NotANumber, 0},
  };
  for (const auto& c : cases) {
    const TypedRate typed = ReadTypedRate(c.text, RateSource::Argument, {});
    EXPECT_EQ(typed.status, c.status) << '"' << c.text << '"';
    if (c.status != S::NotANumber) {
      EXPECT_EQ(typed.requested, c.value) << c.text;
    }
  }
}

// What the grid's number editor takes: whole numbers only, brought into
// the chip's range; everything else is refused so that the cell keeps its
// value. A hi-speed chip's range goes to 12 Mbaud.
TEST(ReadTypedRate, ACellIsAWholeNumberBroughtIntoTheRange) {
  struct Case {
    const char* text;
    bool ok;
    int rate;
  };
  const Case cases[] = {
      {"45000", true, 45000},
      {" 45000 ", true, 45000},
      {"+45000", true, 45000},
      {"300", true, 300},
      {"3000000", true, 3000000},
      {"0045000", true, 45000},
      // Outside the range: the nearer bound, however far outside.
      {"100", true, 300},
      {"0", true, 300},
      {"-45000", true, 300},
      {"3000001", true, 3000000},
      {"20000000", true, 3000000},
      {"99999999999999999999999999", true, 3000000},
      // Not a whole number: a typo must never become a rate.
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"45000.5", false, 0},
      {"45000.0", false, 0},
      {"1e5", false, 0},
      {"45k", false, 0},
      {"4 5000", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+-3", false, 0},
      {"45,000", false, 0},
      {"0x100", false, 0},
      {"nan", false, 0},
  };
  for (const auto& c : cases) {
    const TypedRate typed = ReadTypedRate(c.text, RateSource::Cell, {});
    EXPECT_EQ(typed.status != TypedRate::Status::NotANumber, c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(typed.requested, c.rate) << '"' << c.text << '"';
    }
  }
  const SlotCoding hiSpeed{TableLayout::FourByte, chips::Speed::High};
  EXPECT_EQ(ReadTypedRate("20000000", RateSource::Cell, hiSpeed).requested, 12000000);
  EXPECT_EQ(ReadTypedRate("6000000", RateSource::Cell, hiSpeed).slot, 0x20002u);
}

// A rate the chip would run more than 3 % off is marked so, with the
// chip's nearest rates around it; the grid still stores it.
TEST(ReadTypedRate, AFarRateNamesTheNearestOnes) {
  const TypedRate far = ReadTypedRate("2500000", RateSource::Argument, {});
  EXPECT_EQ(far.status, TypedRate::Status::TooFar);
  EXPECT_TRUE(far.Storable());
  EXPECT_EQ(far.runs, 3000000);
  EXPECT_EQ(far.nearestAbove, 3000000);
  EXPECT_EQ(far.nearestBelow, 2000000);
  EXPECT_EQ(ReadTypedRate("1400000", RateSource::Argument, {}).status, TypedRate::Status::Ok);
}

// The older 2-byte table: fields of 16 bits after the 4-byte header, read
// and written as the slots of the same divisors; typed rates take the
// steps its codes have (0, 1/8, 1/4, 1/2), worked out here from the
// divisor's eighths without the code table.
TEST(TwoByteTable, FieldsSitAfterTheHeaderAndTakeTheirOwnSteps) {
  AliasTable table{};
  table[0] = 0x01;
  EXPECT_EQ(LayoutOf(table), TableLayout::TwoByte);
  EXPECT_EQ(TableSize(LayoutOf(table)), 34u);
  SetSlot(table, 15, 0x180D0);  // bit 16 is no part of a field
  EXPECT_EQ(table[32], 0xD0);
  EXPECT_EQ(table[33], 0x80);
  EXPECT_EQ(table[34], 0x00);
  EXPECT_EQ(GetSlot(table, 15), 0x80D0u);
  EXPECT_EQ(SlotHexText(GetSlot(table, 15), CodingOf(table)), "D0 80");
  EXPECT_EQ(PlaceOf(TableLayout::TwoByte, kHeaderSlot).size, 4u);
  EXPECT_EQ(PlaceOf(TableLayout::TwoByte, 1).offset, 4u);
  EXPECT_EQ(PlaceOf(TableLayout::TwoByte, kReservedSlot).offset, 30u);

  const SlotCoding twoByte{TableLayout::TwoByte};
  for (double rate : {45000.0, 9600.0, 19200.0, 38400.0, 14400.0, 1234.0, 300.0, 2500000.0}) {
    SCOPED_TRACE(rate);
    std::int32_t integer = 0;
    int code = 0;
    ASSERT_TRUE(EncodeRate(rate, &integer, &code, twoByte));
    const double wanted = 3000000.0 / rate;
    double expected = wanted < 1.5 ? 1 : wanted < 2 ? 1.5 : std::floor(wanted);
    if (wanted >= 2) {
      const double eighths = std::floor((wanted - std::floor(wanted)) * 8);
      expected += eighths >= 4 ? 0.5 : eighths >= 2 ? 0.25 : eighths >= 1 ? 0.125 : 0;
    }
    const AliasSlot slot = MakeSlot(integer, code);
    EXPECT_LT(slot, 0x10000u) << "fits a field";
    const double divisor = integer == 0 ? 1 : integer == 1 && code == 0 ? 1.5 : DecodeDivisor(slot);
    EXPECT_EQ(divisor, expected);
    double above = 0, below = 0;
    NeighbouringRates(rate, &above, &below, twoByte);
    EXPECT_GE(above, rate);
    EXPECT_LE(below, rate);
  }
}

TEST(TwoByteTable, ConvertsToTheFourByteTableOfTheSameDivisors) {
  AliasTable twoByte{};
  twoByte[0] = 0x01;
  twoByte[2] = twoByte[3] = 0x3F;
  const AliasTable factory = FactoryAliasTable();
  for (int i = 1; i < kAliasSlotCount; ++i) SetSlot(twoByte, i, GetSlot(factory, i));
  SetSlot(twoByte, 9, 0x4042);
  const AliasTable converted = ConvertedToFourByte(twoByte);
  EXPECT_EQ(LayoutOf(converted), TableLayout::FourByte);
  AliasTable expected = factory;
  SetSlot(expected, 9, 0x4042);
  EXPECT_EQ(converted, expected);
  EXPECT_EQ(ConvertedToFourByte(factory), factory);
}

}  // namespace
}  // namespace qvl
