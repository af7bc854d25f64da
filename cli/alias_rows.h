// A converter's alias table as the grid shows it, row by row, for the
// commands that print a table (show, set, restore).
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "alias/alias_table.h"

namespace qvl::cli {

// The 16 rows: label, rate, divisor, deviation, hex form, aliased. Header
// and reserved words carry only their label and raw slot value, as in the
// grid.
nlohmann::ordered_json AliasRowsJson(const AliasTable& table, const SlotCoding& coding);
void PrintAliasRows(std::ostream& out, const AliasTable& table, const SlotCoding& coding);

}  // namespace qvl::cli
