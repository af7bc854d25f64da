#include "alias/alias_key.h"

#include "platform/reg/memory_registry.h"
#include "platform/reg/well_known_keys.h"
#include "platform/regfile/reg_file_format.h"

namespace qvl {

namespace {

// The one device instance the driver makes for a converter port.
constexpr char kInstanceKey[] = "\\0000";

}  // namespace

bool IsAddressable(const ConverterId& id) {
  const char c = id.channel;
  return id.serial.find('\\') == std::string::npos && id.serial.find('\0') == std::string::npos &&
         ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

std::string AliasDeviceSubkeyPath(const ConverterId& id) {
  return std::string(reg::kFtdiBusKey) + "\\" + InstanceName(id) + kInstanceKey;
}

std::string AliasSubkeyPath(const ConverterId& id) {
  return AliasDeviceSubkeyPath(id) + "\\" + reg::kDeviceParametersKey;
}

std::string AliasKeyPath(const ConverterId& id) { return "HKLM\\" + AliasSubkeyPath(id); }

std::string ConfigDataRegFile(const ConverterId& id, const std::vector<std::uint8_t>& configData) {
  // The writer prints every key of a tree: the key goes in as a single
  // node named with its whole path below the root.
  reg::MemoryRegistry tree;
  reg::RegNode* key = tree.RootNode(reg::Root::LocalMachine).AddChild(AliasSubkeyPath(id));
  key->AddValue({kConfigDataName, reg::kRegBinary, configData});
  return regfile::FormatRegFile(tree);
}

}  // namespace qvl
