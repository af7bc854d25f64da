// The registry's root keys by name: HKEY_LOCAL_MACHINE or HKLM, and so on.
// The one table of them; each caller picks its own matching rule.
#pragma once

#include <string_view>

#include "platform/reg/registry.h"

namespace qvl::reg {

// The long name: "HKEY_LOCAL_MACHINE", ...
const char* RootName(Root root);
// The short name: "HKLM", ...
const char* ShortRootName(Root root);

// Exactly as written, letter case included ("hklm" is no root name): the
// rule for registry paths in the program's own texts.
bool FindRootName(std::string_view name, Root* root);

// Letter case ignored, as the registry editor reads a .reg file.
bool FindRootNameIgnoringCase(std::string_view name, Root* root);

}  // namespace qvl::reg
