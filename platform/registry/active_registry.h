// The registry the program works on: the system's (system_registry.h), or
// one a test has put in its place.
#pragma once

#include "platform/reg/registry.h"

namespace qvl::registry {

reg::Registry& ActiveRegistry();
// nullptr goes back to the system's.
void SetActiveRegistry(reg::Registry* registry);

}  // namespace qvl::registry
