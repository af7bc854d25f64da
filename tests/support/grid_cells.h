// What the alias grid shows, read from its cells as the user sees them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "alias/alias_table.h"
#include "alias/slot_text.h"
#include "views/alias_ctrl.h"

namespace qvl::test {

// Whether every rate row of the grid shows `table` as a chip of `coding`
// runs it (rate, divisor, deviation and hex cells); an all-zero table: no
// table shown, every rate row blank.
inline ::testing::AssertionResult GridShows(const qvlAliasCtrl& grid, const AliasTable& table,
                                            const SlotCoding& coding) {
  const bool none = table == AliasTable{};
  if (grid.HasData() == none)
    return ::testing::AssertionFailure() << (none ? "a table is shown" : "no table is shown");
  for (int row = 0; row < kAliasSlotCount; ++row) {
    if (!IsRateSlot(row)) continue;
    const AliasSlot slot = GetSlot(table, row);
    const std::string want[] = {
        none ? "" : SlotRateText(slot, coding), none ? "" : SlotDivisorText(slot),
        none ? "" : SlotDeviationText(row, slot, coding), none ? "" : SlotHexText(slot, coding)};
    for (int col = 0; col < 4; ++col) {
      const std::string cell = grid.GetCellValue(row, col).utf8_string();
      if (cell != want[col])
        return ::testing::AssertionFailure() << "row " << row << " column " << col << " shows \""
                                             << cell << "\", not \"" << want[col] << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qvl::test
