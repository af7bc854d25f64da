#include "alias/unreadable_table_message.h"

namespace qvl {

std::string UnreadableTableMessage(const std::string& portName, const std::string& serialNumber,
                                   const StoreOutcome& outcome) {
  std::string converter = serialNumber.empty() ? "the converter" : "converter S/N " + serialNumber;
  if (!portName.empty()) converter += " on " + portName;
  const std::string reason =
      serialNumber.empty() ? "its entry names no serial number" : DescribeStoreOutcome(outcome);
  std::string text = "The alias table of " + converter + " could not be read:\n" + reason + ".";
  if (!serialNumber.empty() && outcome.valueDamaged())
    text += "\n\nRestore writes the factory table into it.";
  return text;
}

}  // namespace qvl
