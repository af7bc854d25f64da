/*
 * Turns a registry kind into its fixed word; a value outside the enum gives an empty string, not
 * null.
 */
#include "platform/registry/open_registry.h"

namespace qvl::registry {

const char* RegistryKindName(RegistryKind kind) {
  switch (kind) {
    case RegistryKind::Windows: return "windows";
    case RegistryKind::File: return "file";
    case RegistryKind::Hive: return "hive";
    case RegistryKind::Demo: return "demo";
  }
  return "";
}

}  // namespace qvl::registry
