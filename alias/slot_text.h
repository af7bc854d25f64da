// The texts the program shows for a slot.
#pragma once

#include <string>

#include "alias/alias_table.h"

namespace qvl {

// The texts the program shows for a slot, "." as decimal separator
// whatever the process locale is.
extern const char* const kInvalidRateText;  // rate/deviation of an invalid divisor
std::string SlotRateText(AliasSlot value,
                         const SlotCoding& coding = {});  // "%d" of the truncated rate
std::string SlotDivisorText(AliasSlot value);             // "%g", " (12 MHz)" with bit 17
std::string SlotDeviationText(int index, AliasSlot value,
                              const SlotCoding& coding = {});  // "%.2f%%"
// "%02X %02X %02X %02X" of bits 0-17; "%02X %02X" of a 2-byte field.
std::string SlotHexText(AliasSlot value, const SlotCoding& coding = {});

}  // namespace qvl
