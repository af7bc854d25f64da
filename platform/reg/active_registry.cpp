/*
 * Hands out the registry in use: a non-owned override when set, otherwise the system one.
 */
#include "platform/reg/registry.h"
#include "platform/reg/system_registry.h"

namespace qvl::reg {

namespace {
Registry* g_override = nullptr;
}

Registry& ActiveRegistry() { return g_override ? *g_override : SystemRegistry(); }

void SetActiveRegistry(Registry* registry) { g_override = registry; }

}  // namespace qvl::reg
