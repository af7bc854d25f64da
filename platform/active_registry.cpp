#include "platform/registry.h"

namespace qvl::reg {

// Provided by the backend the build picked (registry_win32.cpp or
// registry_file.cpp).
Registry& SystemRegistry();

namespace {
Registry* g_override = nullptr;
}

Registry& ActiveRegistry() { return g_override ? *g_override : SystemRegistry(); }

void SetActiveRegistry(Registry* registry) { g_override = registry; }

}  // namespace qvl::reg
