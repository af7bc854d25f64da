// The words of the main window's information box when a chosen converter's
// alias table cannot be read: which converter, why, and whether Restore can
// mend it. Text only; the window shows it.
#pragma once

#include <string>

#include "alias/alias_store.h"
#include "platform/text/translation.h"

namespace qvl {

inline constexpr const char* kUnreadableTableTitle = QVL_N("Alias table not readable");

// Names the converter by its serial number and, when `portName` is not
// empty, its port; gives the reason from `outcome` in plain words, and for
// a damaged value adds that Restore writes the factory table. With an
// empty serial number no table was looked for: the reason is that the
// entry names none, whatever `outcome` holds.
std::string UnreadableTableMessage(const std::string& portName, const std::string& serialNumber,
                                   const StoreOutcome& outcome);

}  // namespace qvl
