/*
 * Finds a slot's bytes from the table's layout and reads or writes them as little-endian integers,
 * so the conversions and factory tables need no offsets of their own. The layout is not passed
 * along with a table: GetSlot and SetSlot take it from byte 0 at each call. Whoever builds a table
 * must therefore put the right flags byte in place before setting slots, or the fields land at the
 * other layout's offsets.
 */
#include "alias/alias_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvl {

namespace {

// Indexed by slot, not sorted: 14400 sits in the last slot, after the reserved one. The zeros
// stand for the two slots without a rate.
constexpr double kStandardRates[kAliasSlotCount] = {0,      300,    600,   1200,  2400,   4800,
                                                    9600,   19200,  38400, 57600, 115200, 230400,
                                                    460800, 921600, 0,     14400};

constexpr const char* kLabels[kAliasSlotCount] = {
    "HEADER", "300",   "600",    "1200",   "2400",   "4800",   "9600",     "19200",
    "38400",  "57600", "115200", "230400", "460800", "921600", "RESERVED", "14400"};

// Example for 9600: bytes 38 41 make 0x4138, whose low 14 bits are 312 and whose fraction code is
// 1 (0.5), and 3,000,000 / 312.5 = 9600. No slot here needs more than 16 bits, which lets the
// 2-byte factory table be derived from this one without loss.
constexpr std::uint8_t kFactoryTable[kAliasTableSize] = {
    0x11, 0x00, 0x3F, 0x3F,  // header
    0x10, 0x27, 0x00, 0x00,  // 300:    10000
    0x88, 0x13, 0x00, 0x00,  // 600:    5000
    0xC4, 0x09, 0x00, 0x00,  // 1200:   2500
    0xE2, 0x04, 0x00, 0x00,  // 2400:   1250
    0x71, 0x02, 0x00, 0x00,  // 4800:   625
    0x38, 0x41, 0x00, 0x00,  // 9600:   312.5
    0x9C, 0x80, 0x00, 0x00,  // 19200:  156.25
    0x4E, 0xC0, 0x00, 0x00,  // 38400:  78.125
    0x34, 0x00, 0x00, 0x00,  // 57600:  52
    0x1A, 0x00, 0x00, 0x00,  // 115200: 26
    0x0D, 0x00, 0x00, 0x00,  // 230400: 13
    0x06, 0x40, 0x00, 0x00,  // 460800: 6.5
    0x03, 0x80, 0x00, 0x00,  // 921600: 3.25
    0x00, 0x00, 0x00, 0x00,  // reserved
    0xD0, 0x80, 0x00, 0x00,  // 14400:  208.25
};

}  // namespace

TableLayout LayoutOfFlags(std::uint8_t flags) {
  return flags & kFourByteFlag ? TableLayout::FourByte : TableLayout::TwoByte;
}

TableLayout LayoutOf(const AliasTable& table) { return LayoutOfFlags(table[0]); }

std::size_t TableSize(TableLayout layout) {
  return layout == TableLayout::FourByte ? kAliasTableSize : kTwoByteTableSize;
}

SlotPlace PlaceOf(TableLayout layout, int index) {
  if (layout == TableLayout::FourByte || index == kHeaderSlot)
    return {static_cast<std::size_t>(kAliasSlotBytes * index), kAliasSlotBytes};
  // Slot 1 starts at byte 4, right after the header, and slot 15 at 4 + 2 * 14 = 32, so the last
  // field ends at byte 34.
  return {static_cast<std::size_t>(kAliasSlotBytes + 2 * (index - 1)), 2};
}

SlotCoding CodingOf(const AliasTable& table, chips::Speed speed) {
  return {LayoutOf(table), speed};
}

RateRange RatesOf(const SlotCoding& coding) {
  const bool bit17 = coding.speed == chips::Speed::High && coding.layout == TableLayout::FourByte;
  return {kLowestAliasRate, bit17 ? kHighestHighSpeedRate : kHighestAliasRate};
}

RateRange RatesOfAnyChip() { return RatesOf({TableLayout::FourByte, chips::Speed::High}); }

// The inner fmax drops a NaN in favour of the other argument, so a NaN comes out as the lowest
// rate.
double RateRange::Nearest(double rate) const { return std::fmin(std::fmax(rate, lowest), highest); }

AliasSlot GetSlot(const AliasTable& table, int index) {
  const SlotPlace place = PlaceOf(LayoutOf(table), index);
  AliasSlot value = 0;
  for (std::size_t i = 0; i < place.size; ++i)
    value |= static_cast<AliasSlot>(table[place.offset + i]) << (8 * i);
  return value;
}

// Writing the header slot can change the layout that later calls see, since its low byte is the
// flags byte.
void SetSlot(AliasTable& table, int index, AliasSlot value) {
  const SlotPlace place = PlaceOf(LayoutOf(table), index);
  for (std::size_t i = 0; i < place.size; ++i)
    table[place.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

AliasTable ConvertedToFourByte(const AliasTable& table) {
  if (LayoutOf(table) == TableLayout::FourByte) return table;
  AliasTable converted{};
  for (int i = 0; i < kAliasSlotBytes; ++i) converted[i] = table[i];
  // Must come before the loop: SetSlot looks at this bit to choose 4-byte places. Slot 2, for
  // instance, is read from byte 6 and written to byte 8.
  converted[0] |= kFourByteFlag;
  for (int i = 1; i < kAliasSlotCount; ++i) SetSlot(converted, i, GetSlot(table, i));
  return converted;
}

const char* SlotLabel(int index) {
  return index >= 0 && index < kAliasSlotCount ? kLabels[index] : "";
}

double StandardRate(int index) { return IsRateSlot(index) ? kStandardRates[index] : 0; }

void FactoryAliasTable(std::uint8_t* destination) {
  std::memcpy(destination, kFactoryTable, kAliasTableSize);
}

AliasTable FactoryAliasTable() {
  AliasTable table;
  FactoryAliasTable(table.data());
  return table;
}

AliasTable FactoryAliasTable(TableLayout layout) {
  const AliasTable factory = FactoryAliasTable();
  if (layout == TableLayout::FourByte) return factory;
  AliasTable table{};
  std::copy_n(factory.begin(), kAliasSlotBytes, table.begin());
  // Cleared before the slots are set, turning 0x11 into 0x01, so that SetSlot writes 2-byte
  // fields.
  table[0] = static_cast<std::uint8_t>(table[0] & ~kFourByteFlag);
  for (int i = 1; i < kAliasSlotCount; ++i) SetSlot(table, i, GetSlot(factory, i));
  return table;
}

}  // namespace qvl
