// On Windows the registry is Windows' own: there is no registry file to
// make, and nothing asks for one.
#include "demo/demo_registry_file.h"

namespace qvl::demo {

bool CreateDemoRegistryFile(const std::string&, std::string* error) {
  if (error) *error = "Windows keeps its own registry; qvl makes no registry file there";
  return false;
}

}  // namespace qvl::demo
