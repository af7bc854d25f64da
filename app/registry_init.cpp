#include "app/registry_init.h"

// The single place where start-up reaches the registry backend's own
// set-up. The .reg file backend brings platform/system_registry.h with
// InitSystemRegistry; until that header is in the tree there is nothing to
// set up (the placeholder backend is an empty in-memory registry).
#if __has_include("platform/system_registry.h")
#include "platform/system_registry.h"

bool InitRegistryBackend(std::string* error) { return qvl::reg::InitSystemRegistry(error); }
#else
bool InitRegistryBackend(std::string* /*error*/) { return true; }
#endif
