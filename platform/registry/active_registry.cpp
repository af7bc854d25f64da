/*
 * Holds a plain pointer that diverts callers from the system's registry; whoever sets it keeps
 * ownership and lifetime.
 */
#include "platform/registry/active_registry.h"

#include "platform/registry/system_registry.h"

namespace qvl::registry {

namespace {
reg::Registry* g_override = nullptr;
}

reg::Registry& ActiveRegistry() { return g_override ? *g_override : SystemRegistry(); }

void SetActiveRegistry(reg::Registry* registry) { g_override = registry; }

}  // namespace qvl::registry
