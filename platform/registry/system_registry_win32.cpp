// The registry the program works on, on Windows: the system's own, through
// the Win32 API (platform/reg/win32_registry.h). There is nothing to prepare
// and no file behind it.
#include "platform/reg/win32_registry.h"
#include "platform/registry/system_registry.h"

namespace qvl::registry {

reg::Registry& SystemRegistry() { return reg::Win32Registry(); }

bool InitSystemRegistry(std::string*, const DefaultRegistryMaker&) { return true; }

std::string SystemRegistryFile() { return {}; }

SystemRegistryInfo DescribeSystemRegistry() { return {}; }

std::string TakeSystemRegistryNotice() { return {}; }

}  // namespace qvl::registry
