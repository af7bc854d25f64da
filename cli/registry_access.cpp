#include "cli/registry_access.h"

#include <algorithm>
#include <vector>

#include "alias/alias_store.h"
#include "cli/command_line.h"
#include "demo/program_registry.h"
#include "platform/reg/system_registry.h"

namespace qvl::cli {

namespace {

// One line naming the converter and what the store found; the registry's
// own words where it has them.
std::string Explain(const std::string& serialNumber, const StoreOutcome& outcome, bool writing) {
  const std::string serial = ShowText(serialNumber);
  const std::string failed = std::string(writing ? "cannot store data for converter "
                                                 : "cannot read ConfigData of converter ") +
                             serial + ": ";
  switch (outcome.status) {
    case StoreStatus::InvalidSerial:
      if (serialNumber.find('\\') != std::string::npos)
        return "serial number \"" + serialNumber + "\" contains a backslash";
      return "serial number \"" + serialNumber + "\" contains a NUL character";
    case StoreStatus::KeyNotFound:
      return "converter " + serial + " not found (no key " +
             ShowText(AliasKeyPath(serialNumber)) + ")";
    case StoreStatus::ValueMissing:
      return "converter " + serial + " has no ConfigData value";
    case StoreStatus::NotBinary:
      return "ConfigData of converter " + serial + " is not binary data (type " +
             std::to_string(outcome.valueType) + ")";
    case StoreStatus::TooShort:
      return "ConfigData of converter " + serial + " holds " + std::to_string(outcome.valueSize) +
             " bytes, an alias table needs " + std::to_string(kAliasTableSize);
    case StoreStatus::AccessRefused:
      if (!outcome.detail.empty()) return failed + outcome.detail;
      if (writing)
        return failed +
               "the registry refused the write (it needs administrator rights, or write "
               "access to the registry file)";
      return failed + "access refused";
    case StoreStatus::RegistryUnusable:
      if (!outcome.detail.empty()) return failed + outcome.detail;
      break;
    case StoreStatus::Ok:
    case StoreStatus::Changed:
      break;
  }
  return failed + DescribeStoreOutcome(outcome);
}

}  // namespace

bool OpenRegistry(std::string* error) { return demo::OpenProgramRegistry(error); }

std::string RegistryFile() { return reg::SystemRegistryFile(); }

bool LoadConfigData(const std::string& serialNumber, std::vector<std::uint8_t>* bytes,
                    std::string* error) {
  const StoreOutcome outcome = ReadConfigData(serialNumber, *bytes);
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, false);
  return false;
}

bool LoadAliasTable(const std::string& serialNumber, AliasTable* table, std::string* error) {
  const StoreOutcome outcome = LoadTable(serialNumber, *table);
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, false);
  return false;
}

bool StoreAliasTable(const std::string& serialNumber, const AliasTable& table, std::string* error) {
  const StoreOutcome outcome = SaveTable(serialNumber, table);
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, true);
  return false;
}

bool UpdateAliasTable(const std::string& serialNumber,
                      const std::function<void(AliasTable&)>& change, AliasTable* table,
                      std::string* error) {
  const StoreOutcome outcome = UpdateTable(serialNumber, change, table);
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, true);
  return false;
}

}  // namespace qvl::cli
