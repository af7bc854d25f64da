#include "cli/registry_access.h"

#include <algorithm>
#include <vector>

#include "alias/alias_store.h"
#include "platform/system_registry.h"

namespace qvl::cli {

namespace {

// One line naming the converter and what the store found.
std::string Explain(const std::string& serialNumber, const StoreOutcome& outcome, bool writing) {
  switch (outcome.status) {
    case StoreStatus::InvalidSerial:
      if (serialNumber.find('\\') != std::string::npos)
        return "serial number \"" + serialNumber + "\" contains a backslash";
      return "serial number \"" + serialNumber + "\" contains a NUL character";
    case StoreStatus::KeyNotFound:
      return "converter " + serialNumber + " not found (no key " + AliasKeyPath(serialNumber) + ")";
    case StoreStatus::ValueMissing:
      return "converter " + serialNumber + " has no ConfigData value";
    case StoreStatus::NotBinary:
      return "ConfigData of converter " + serialNumber + " is not binary data (type " +
             std::to_string(outcome.valueType) + ")";
    case StoreStatus::TooShort:
      return "ConfigData of converter " + serialNumber + " holds " +
             std::to_string(outcome.valueSize) + " bytes, an alias table needs " +
             std::to_string(kAliasTableSize);
    case StoreStatus::AccessRefused:
      if (writing)
        return "cannot store data for converter " + serialNumber +
               ": the registry refused the write (it needs administrator rights, or write "
               "access to the registry file)";
      return "cannot read ConfigData of converter " + serialNumber + ": access refused";
    case StoreStatus::RegistryUnusable:
    case StoreStatus::Ok:
      break;
  }
  return std::string(writing ? "cannot store data for converter " : "cannot read ConfigData of converter ") +
         serialNumber + ": " + DescribeStoreOutcome(outcome);
}

}  // namespace

bool OpenRegistry(std::string* error) { return reg::InitSystemRegistry(error); }

bool LoadConfigData(const std::string& serialNumber, std::vector<std::uint8_t>* bytes,
                    std::string* error) {
  const StoreOutcome outcome = ReadConfigData(serialNumber, *bytes);
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, false);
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
  const StoreOutcome outcome = WriteConfigData(serialNumber, buffer);
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, true);
  return false;
}

}  // namespace qvl::cli
