// The system registry where Windows is absent: the registry file of the
// user (platform/regfile/registry_location.h), made by the caller's maker
// (the demo) on a first start.
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/posix_file.h"
#include "platform/reg/system_registry.h"
#include "platform/regfile/registry_file.h"
#include "platform/regfile/registry_location.h"

namespace qvl::reg {

Registry& SystemRegistry() {
  static regfile::FileRegistry registry(regfile::RegistryFilePath());
  return registry;
}

std::string SystemRegistryFile() {
  return static_cast<regfile::FileRegistry&>(SystemRegistry()).Path();
}

bool InitSystemRegistry(std::string* error, const DefaultRegistryMaker& makeDefault) {
  auto& registry = static_cast<regfile::FileRegistry&>(SystemRegistry());
  // The environment at start decides, even if something read the registry
  // before.
  if (!registry.SetPath(regfile::RegistryFilePath())) {
    if (error) *error = "registry in use while starting up";
    return false;
  }
  struct stat st;
  if (::lstat(registry.Path().c_str(), &st) != 0 && errno == ENOENT) {
    // A file the user named is theirs to provide; only the per-user default
    // is created, and then from the demo.
    if (regfile::RegistryPathIsExplicit()) {
      if (error) *error = files::SystemError("cannot open registry file", registry.Path(), ENOENT);
      return false;
    }
    if (!makeDefault) {
      if (error) *error = files::SystemError("cannot open registry file", registry.Path(), ENOENT);
      return false;
    }
    if (!makeDefault(registry.Path(), error)) return false;
  }
  return registry.Load(error);
}

}  // namespace qvl::reg
