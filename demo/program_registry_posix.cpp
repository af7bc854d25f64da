#include "demo/demo_registry_file.h"
#include "demo/program_registry.h"
#include "platform/reg/system_registry.h"

namespace qvl::demo {

bool OpenProgramRegistry(std::string* error) {
  return reg::InitSystemRegistry(error, CreateDemoRegistryFile);
}

}  // namespace qvl::demo
