// The registry file that stands in for the Windows registry where there is
// none.
#pragma once

#include <string>

namespace qvl::reg {

// The path of the registry file in use (QVL_REGISTRY or the per-user
// default); empty when there is none.
std::string RegistryFilePath();

}  // namespace qvl::reg
