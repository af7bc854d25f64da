// Where the registry file is, where Windows is absent.
#pragma once

#include <string>

namespace qvl::registry {

// $QVL_REGISTRY; else $XDG_DATA_HOME/qvl/registry.reg; else
// ~/.local/share/qvl/registry.reg.
std::string RegistryFilePath();

// True when the path comes from $QVL_REGISTRY (and so is never replaced by
// the demo registry).
bool RegistryPathIsExplicit();

}  // namespace qvl::registry
