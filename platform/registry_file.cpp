// Placeholder until the .reg file backend lands: an empty registry.
#include "platform/memory_registry.h"

namespace qvl::reg {

Registry& SystemRegistry() {
  static MemoryRegistry registry;
  return registry;
}

}  // namespace qvl::reg
