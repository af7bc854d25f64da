// Placeholder until the .reg file backend lands: an empty registry.
#include "platform/registry_file.h"

#include "platform/memory_registry.h"

namespace qvl::reg {

Registry& SystemRegistry() {
  static MemoryRegistry registry;
  return registry;
}

std::string RegistryFilePath() { return {}; }

}  // namespace qvl::reg
