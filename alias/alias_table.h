// The converter's baud-rate alias table (registry value ConfigData): its
// layouts, its slots and the range of rates they take. The arithmetic of
// divisors and rates is in slot_arithmetic.h, the texts shown for a slot
// in slot_text.h. Pure functions, no state.
//
// Layout: 64 bytes, 16 little-endian 32-bit slots. Slot 0 is a header word,
// slot 14 a reserved word, slots 1-13 and 15 belong to standard rates.
// A slot holds the divisor's integer part in bits 0-13 and a fraction code
// in bits 14-16. On a hi-speed chip (FT2232H, FT4232H, FT232H) bit 17 set
// switches the chip's divide-by-2.5 off: the divisor then runs from a
// 12 MHz base instead of 3 MHz, 0 meaning 12 Mbaud and 1 meaning 8 Mbaud.
// On every other chip bit 17 makes the slot one the chip cannot run. Bits
// 18-31 are carried along but never interpreted.
//
// Older driver packages keep a 2-byte table: 34 bytes, the same 4-byte
// header (its first byte, the flags, has bit 4 clear), then fifteen 16-bit
// fields in the slots' order (1-15): bits 0-13 the integer part, bits 14-15
// the fraction code, of which only 0-3 (0, 0.5, 0.25, 0.125) exist there.
// Such a table travels in the same 64-byte array, its bytes first; its
// layout is told by the flags byte, never by its size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "chips/ftdi_chips.h"

namespace qvl {

constexpr std::size_t kAliasTableSize = 64;
constexpr int kAliasSlotCount = 16;
constexpr int kAliasSlotBytes = 4;
constexpr int kHeaderSlot = 0;
constexpr int kReservedSlot = 14;
constexpr double kBaseClock = 3000000.0;
// A hi-speed chip's base for slots with kHighClockBit.
constexpr double kHighBaseClock = 12000000.0;
constexpr std::uint32_t kHighClockBit = 1u << 17;

// A slot holds 14 bits of the divisor's integer part.
constexpr std::int32_t kMaxDivisorInteger = 0x3FFF;

// The bounds of the rates a user may give a slot (RatesOf): the top is
// the chip's fastest rate (divisor 0), 3 Mbaud, 12 Mbaud on a hi-speed chip.
constexpr int kLowestAliasRate = 300;
constexpr int kHighestAliasRate = 3000000;
constexpr int kHighestHighSpeedRate = 12000000;

using AliasTable = std::array<std::uint8_t, kAliasTableSize>;
using AliasSlot = std::uint32_t;

enum class TableLayout { FourByte, TwoByte };
constexpr std::size_t kTwoByteTableSize = 34;
// Set in the flags byte (the table's first) of a 4-byte table.
constexpr std::uint8_t kFourByteFlag = 0x10;

// The layout the table's flags byte says it has.
TableLayout LayoutOf(const AliasTable& table);
TableLayout LayoutOfFlags(std::uint8_t flags);
// The table's bytes in that layout: 64 or 34.
std::size_t TableSize(TableLayout layout);

// Where a slot's bytes are in a table of the layout.
struct SlotPlace {
  std::size_t offset;
  std::size_t size;
};
SlotPlace PlaceOf(TableLayout layout, int index);

// How a table's slots make rates: its layout (the 2-byte one knows the
// fraction codes 0-3 only) and its chip's speed (a hi-speed chip takes bit
// 17; a chip of unknown speed only what every chip shares).
struct SlotCoding {
  TableLayout layout = TableLayout::FourByte;
  chips::Speed speed = chips::Speed::Full;
};
inline bool operator==(const SlotCoding& a, const SlotCoding& b) {
  return a.layout == b.layout && a.speed == b.speed;
}
inline bool operator!=(const SlotCoding& a, const SlotCoding& b) { return !(a == b); }
SlotCoding CodingOf(const AliasTable& table, chips::Speed speed = chips::Speed::Full);

// The rates a user may give a slot of a coding, decided here for every
// front end: the grid's editor brings a typed rate into it, qvlctl and the
// desired state refuse one outside it. From kLowestAliasRate to 3,000,000,
// or 12,000,000 on a hi-speed chip (never in the 2-byte layout, which has
// no bit 17).
struct RateRange {
  int lowest = kLowestAliasRate;
  int highest = kHighestAliasRate;
  bool Holds(double rate) const { return rate >= lowest && rate <= highest; }  // not NaN
  // The rate brought to the nearer bound when outside.
  double Nearest(double rate) const;
};
RateRange RatesOf(const SlotCoding& coding);
// What some chip takes: the range of a hi-speed chip's 4-byte table.
RateRange RatesOfAnyChip();

// The 2-byte table as the 4-byte one of the same divisors (header flags
// with bit 4, every field a 4-byte slot): what the user asks for when
// converting. A 4-byte table comes back unchanged.
AliasTable ConvertedToFourByte(const AliasTable& table);

// True for the slots that carry a standard rate: 1-13 and 15.
constexpr bool IsRateSlot(int index) {
  return index >= 1 && index < kAliasSlotCount && index != kReservedSlot;
}

// A slot of the table in its own layout: a 2-byte field comes as the
// 4-byte slot of the same divisor (the codes 0-3 mean the same in both);
// setting one keeps its low 16 bits.
AliasSlot GetSlot(const AliasTable& table, int index);
void SetSlot(AliasTable& table, int index, AliasSlot value);

// Row label of a slot: "HEADER", "300", ..., "RESERVED", "14400".
const char* SlotLabel(int index);

// Standard rate of a rate slot (1-13, 15); 0 otherwise.
double StandardRate(int index);

// The driver's factory table.
void FactoryAliasTable(std::uint8_t* destination);  // 64 bytes
AliasTable FactoryAliasTable();
// The factory table in a layout: the 4-byte one above, or the older 2-byte
// one of the same divisors (flags byte bit 4 clear; its 34 bytes first,
// zeros after them).
AliasTable FactoryAliasTable(TableLayout layout);

}  // namespace qvl
