/*
 * Renders one alias table in two forms, JSON for scripts and an aligned text grid for people. Both
 * walk the slots in index order, read each with GetSlot and split on IsRateSlot, since only rate
 * slots have values worth decoding. The coding passed in decides how a slot value becomes a rate,
 * a deviation and hex text.
 */
#include "cli/alias_rows.h"

#include <cmath>

#include "alias/slot_arithmetic.h"
#include "alias/slot_text.h"
#include "cli/text_table.h"

namespace qvl::cli {

nlohmann::ordered_json AliasRowsJson(const AliasTable& table, const SlotCoding& coding) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int i = 0; i < kAliasSlotCount; ++i) {
    const AliasSlot value = GetSlot(table, i);
    nlohmann::ordered_json row = {{"slot", i}, {"label", SlotLabel(i)}, {"slot_value", value}};
    if (IsRateSlot(i)) {
      // NaN has to be tested before the cast to long, which is undefined for it. The cast drops
      // the fraction: 9615.38 is reported as 9615.
      const double rate = SlotRate(value, coding);
      const double deviation = SlotDeviation(i, value, coding);
      // A divisor the chip cannot run has no rate; null says so without a
      // number a script might take at face value.
      row["rate"] = std::isnan(rate) ? nlohmann::ordered_json()
                                     : nlohmann::ordered_json(static_cast<long>(rate));
      row["divisor"] = DecodeDivisor(value);
      // The clock the divisor divides: bit 17 picks a hi-speed chip's 12 MHz.
      row["base"] = value & kHighClockBit ? kHighBaseClock : kBaseClock;
      row["deviation"] =
          std::isnan(deviation) ? nlohmann::ordered_json() : nlohmann::ordered_json(deviation);
      row["hex"] = SlotHexText(value, coding);
      row["aliased"] = IsSlotAliased(i, value);
    } else {
      // The same six keys as a rate row, set to null, so that a script can read any field of any
      // row without first asking its kind.
      for (const char* field : {"rate", "divisor", "base", "deviation", "hex", "aliased"})
        row[field] = nullptr;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void PrintAliasRows(std::ostream& out, const AliasTable& table, const SlotCoding& coding) {
  TextTable text;
  text.AddColumn("row");
  text.AddColumn("rate", TextTable::Align::Right);
  text.AddColumn("divisor", TextTable::Align::Right);
  text.AddColumn("deviation", TextTable::Align::Right);
  text.AddColumn("hex");
  text.AddColumn("aliased");
  for (int i = 0; i < kAliasSlotCount; ++i) {
    const AliasSlot value = GetSlot(table, i);
    if (!IsRateSlot(i)) {
      // Only the first of the six columns gets a cell.
      text.AddRow({SlotLabel(i)});
      continue;
    }
    text.AddRow({SlotLabel(i), SlotRateText(value, coding), SlotDivisorText(value),
                 SlotDeviationText(i, value, coding), SlotHexText(value, coding),
                 IsSlotAliased(i, value) ? "yes" : "no"});
  }
  text.Print(out);
}

}  // namespace qvl::cli
