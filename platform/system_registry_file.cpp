// The system registry where Windows is absent: the registry file of the
// user (platform/registry_location.h), made from the demo on a first start.
#include <sys/stat.h>

#include <cerrno>

#include "platform/demo_registry_file.h"
#include "platform/posix_file.h"
#include "platform/registry_file.h"
#include "platform/registry_location.h"
#include "platform/system_registry.h"

namespace qvl::reg {

Registry& SystemRegistry() {
  static FileRegistry registry(RegistryFilePath());
  return registry;
}

std::string SystemRegistryFile() { return static_cast<FileRegistry&>(SystemRegistry()).Path(); }

bool InitSystemRegistry(std::string* error) {
  auto& registry = static_cast<FileRegistry&>(SystemRegistry());
  // The environment at start decides, even if something read the registry
  // before.
  if (!registry.SetPath(RegistryFilePath())) {
    if (error) *error = "registry in use while starting up";
    return false;
  }
  struct stat st;
  if (::lstat(registry.Path().c_str(), &st) != 0 && errno == ENOENT) {
    // A file the user named is theirs to provide; only the per-user default
    // is created, and then from the demo.
    if (RegistryPathIsExplicit()) {
      if (error)
        *error = posix::SystemError("cannot open registry file", registry.Path(), ENOENT);
      return false;
    }
    if (!CreateDemoRegistryFile(registry.Path(), error)) return false;
  }
  return registry.Load(error);
}

}  // namespace qvl::reg
