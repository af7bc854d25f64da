/*
 * Settles the reason first, then picks one of four whole sentences by whether the serial number
 * and the port name are empty, so each case is translated as a complete sentence.
 */
#include "alias/unreadable_table_message.h"

namespace qvl {

std::string UnreadableTableMessage(const std::string& portName, const std::string& serialNumber,
                                   const StoreOutcome& outcome) {
  using text::Fill;
  using text::Tr;
  const std::string reason =
      serialNumber.empty() ? Tr("its entry names no serial number") : DescribeStoreOutcome(outcome);
  std::string text;
  if (serialNumber.empty())
    text = portName.empty()
               ? Fill(Tr("The alias table of the converter could not be read:\n%s."), {reason})
               : Fill(Tr("The alias table of the converter on %s could not be read:\n%s."),
                      {portName, reason});
  else
    text = portName.empty()
               ? Fill(Tr("The alias table of converter S/N %s could not be read:\n%s."),
                      {serialNumber, reason})
               : Fill(Tr("The alias table of converter S/N %s on %s could not be read:\n%s."),
                      {serialNumber, portName, reason});
  // Both conditions count: without a serial number the hint stays away even if `outcome` reports a
  // damaged value, because the reason given above is then not taken from `outcome`.
  if (!serialNumber.empty() && outcome.valueDamaged())
    text += "\n\n" + Tr("Restore writes the factory table into it.");
  return text;
}

}  // namespace qvl
