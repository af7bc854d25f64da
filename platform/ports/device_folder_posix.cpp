/*
 * Builds the device folder's path as text; neither function checks that the folder exists.
 */
#include "platform/ports/device_folder.h"

#include <cstdlib>

#include "platform/registry/registry_location.h"

namespace qvl::ports {

std::string DeviceFolderBeside(const std::string& registryFile) {
  const auto slash = registryFile.rfind('/');
  // Keeps the slash: /a/x.reg gives /a/dev, and a bare x.reg gives the relative dev.
  return slash == std::string::npos ? "dev" : registryFile.substr(0, slash + 1) + "dev";
}

std::string DeviceFolderPath() {
  const char* dir = std::getenv("QVL_DEVICE_DIR");
  if (dir && *dir) return dir;
  const std::string registryFile = registry::RegistryFilePath();
  return registryFile.empty() ? std::string() : DeviceFolderBeside(registryFile);
}

}  // namespace qvl::ports
