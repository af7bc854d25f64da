// A new user's registry file where Windows is absent: the demo registry
// (demo/demo_registry.h) and the device files of its ports.
#pragma once

#include <string>

namespace qvl::demo {

// Writes the demo registry to `path` unless a file is there already, and
// creates the empty device files COM1, COM5 and COM7 in the device folder
// beside it. Creates missing folders.
bool CreateDemoRegistryFile(const std::string& path, std::string* error);

}  // namespace qvl::demo
