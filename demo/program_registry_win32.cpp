#include "demo/program_registry.h"
#include "platform/reg/system_registry.h"

namespace qvl::demo {

// Windows' own registry: nothing to make.
bool OpenProgramRegistry(std::string* error) { return reg::InitSystemRegistry(error); }

}  // namespace qvl::demo
