// An edit carried from one run of the window to the next: the program starts
// itself again with administrator rights after the registry refused a save,
// and the new window shows the same converter with the same unsaved table.
// The state travels as one command-line argument of hex digits and dots,
// so no quoting can change it on the way.
#pragma once

#include <optional>
#include <string>

#include "alias/alias_table.h"
#include "alias/converter_id.h"

namespace qvl {

struct CarriedEdit {
  ConverterId converter;  // exactly as chosen
  AliasTable edited{};    // the table in the views, not yet saved
  AliasTable read{};      // the table as read: Save still writes only over it
};

std::string EncodeCarriedEdit(const CarriedEdit& edit);
// Empty for any text EncodeCarriedEdit did not make.
std::optional<CarriedEdit> DecodeCarriedEdit(const std::string& text);

}  // namespace qvl
