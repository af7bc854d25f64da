#include "demo/program_registry.h"
#include "platform/registry/system_registry.h"

namespace qvl::demo {

// Windows' own registry: nothing to make, and no other to choose.
bool OpenProgramRegistry(std::string* error, const std::string& registryFile) {
  if (!registryFile.empty()) {
    if (error)
      *error =
          "--registry is for systems without Windows' registry; on Windows qvl works on "
          "this PC's own registry";
    return false;
  }
  return registry::InitSystemRegistry(error);
}

bool TakesRegistryFile() { return false; }

}  // namespace qvl::demo
