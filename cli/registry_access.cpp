#include "cli/registry_access.h"

#include <algorithm>
#include <vector>

#include "alias/alias_store.h"
#include "platform/registry.h"
#include "platform/system_registry.h"

namespace qvl::cli {

namespace {

constexpr char kRootPrefix[] = "HKLM\\";

// The store answers only yes or no. To tell the user why, look at the key
// and the value the store would have used.
bool OpenAliasKey(const std::string& serialNumber, reg::ScopedKey& key) {
  const std::string subkey = AliasKeyPath(serialNumber).substr(sizeof kRootPrefix - 1);
  return reg::ActiveRegistry().OpenKey(reg::Root::LocalMachine, subkey, reg::Access::Read,
                                       key.Out()) == reg::kSuccess;
}

std::string NotFound(const std::string& serialNumber) {
  if (serialNumber.find('\\') != std::string::npos)
    return "serial number \"" + serialNumber + "\" contains a backslash";
  return "converter " + serialNumber + " not found (no key " + AliasKeyPath(serialNumber) + ")";
}

std::string ExplainMissingTable(const std::string& serialNumber) {
  reg::Registry& registry = reg::ActiveRegistry();
  reg::ScopedKey key(registry);
  if (!OpenAliasKey(serialNumber, key)) return NotFound(serialNumber);
  std::uint32_t type = reg::kRegNone;
  std::uint32_t size = 0;
  if (registry.QueryValue(key.Get(), "ConfigData", &type, nullptr, &size) != reg::kSuccess)
    return "converter " + serialNumber + " has no ConfigData value";
  if (type != reg::kRegBinary)
    return "ConfigData of converter " + serialNumber + " is not binary data (type " +
           std::to_string(type) + ")";
  if (size < kAliasTableSize)
    return "ConfigData of converter " + serialNumber + " holds " + std::to_string(size) +
           " bytes, an alias table needs " + std::to_string(kAliasTableSize);
  return "cannot read ConfigData of converter " + serialNumber;
}

}  // namespace

bool OpenRegistry(std::string* error) { return reg::InitSystemRegistry(error); }

bool LoadConfigData(const std::string& serialNumber, std::vector<std::uint8_t>* bytes,
                    std::string* error) {
  if (ReadAliasTable(serialNumber, *bytes) && bytes->size() >= kAliasTableSize) return true;
  *error = ExplainMissingTable(serialNumber);
  return false;
}

bool LoadAliasTable(const std::string& serialNumber, AliasTable* table, std::string* error) {
  std::vector<std::uint8_t> buffer;
  if (!LoadConfigData(serialNumber, &buffer, error)) return false;
  std::copy_n(buffer.begin(), kAliasTableSize, table->begin());
  return true;
}

bool StoreAliasTable(const std::string& serialNumber, const AliasTable& table, std::string* error) {
  const std::vector<std::uint8_t> buffer(table.begin(), table.end());
  if (WriteAliasTable(serialNumber, buffer)) return true;
  // The store opens the key, never creates it: a missing key is a converter
  // the driver does not know; anything else is the registry saying no.
  reg::ScopedKey key(reg::ActiveRegistry());
  if (!OpenAliasKey(serialNumber, key)) {
    *error = NotFound(serialNumber);
  } else {
    *error = "cannot store data for converter " + serialNumber +
             ": the registry refused the write (it needs administrator rights, or write "
             "access to the registry file)";
  }
  return false;
}

}  // namespace qvl::cli
