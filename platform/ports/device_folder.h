// Without Windows device paths, COM ports are files in a device folder:
// $QVL_DEVICE_DIR, else the folder "dev" beside the registry file. The
// demo registry creates its ports there; the port probe opens them there.
// Without such a folder no port is known to be in use.
#pragma once

#include <string>

namespace qvl::ports {

// "dev" beside the given registry file.
std::string DeviceFolderBeside(const std::string& registryFile);

// $QVL_DEVICE_DIR, else DeviceFolderBeside(the registry file); empty when
// neither is known.
std::string DeviceFolderPath();

}  // namespace qvl::ports
