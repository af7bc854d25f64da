#include <stdlib.h>

#include "demo/demo_registry_file.h"
#include "demo/program_registry.h"
#include "platform/registry/system_registry.h"

namespace qvl::demo {

bool OpenProgramRegistry(std::string* error, const std::string& registryFile) {
  // As QVL_REGISTRY names it: a file that must be there, never the demo.
  if (!registryFile.empty()) ::setenv("QVL_REGISTRY", registryFile.c_str(), 1);
  return registry::InitSystemRegistry(error, CreateDemoRegistryFile);
}

bool TakesRegistryFile() { return true; }

}  // namespace qvl::demo
