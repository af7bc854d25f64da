#include "cli/registry_access.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "alias/alias_store.h"
#include "cli/access_advice.h"
#include "cli/command_line.h"
#include "cli/terminal_text.h"
#include "demo/program_registry.h"
#include "platform/registry/system_registry.h"

namespace qvl::cli {

namespace {

// One line naming the converter and what the store found, in the store's
// own words (the window's box says the same).
std::string Explain(const std::string& serialNumber, const StoreOutcome& outcome, bool writing) {
  const std::string serial = ShowText(serialNumber);
  std::string text = std::string(writing ? "cannot store data for converter "
                                         : "cannot read the alias table of converter ") +
                     serial + ": " + DescribeStoreOutcome(outcome);
  // A script needs the key that was looked for.
  if (outcome.status == StoreStatus::KeyNotFound)
    text += " (" + ShowText(AliasKeyPath(serialNumber)) + ")";
  if (writing && outcome.status == StoreStatus::AccessRefused) text += AccessAdvice();
  return text;
}

}  // namespace

namespace {
// The file --registry named; empty: none.
std::string& RegistryFileOption() {
  static std::string file;
  return file;
}
}  // namespace

std::string AddRegistryOption(CLI::App& app) {
  CLI::Option* registry =
      app.add_option("--registry", RegistryFileOption(),
                     "The registry to work on, where Windows is absent: a .reg file or a Windows "
                     "installation's SYSTEM hive (told from its content); default $QVL_REGISTRY");
  if (demo::TakesRegistryFile()) return " [--registry FILE]";
  registry->group("");  // not offered
  return "";
}

bool OpenRegistry(std::string* error) {
  if (!demo::OpenProgramRegistry(error, RegistryFileOption())) return false;
  // Read, not written: a hive Windows did not close cleanly.
  const registry::SystemRegistryInfo info = registry::DescribeSystemRegistry();
  if (!info.warning.empty())
    std::cerr << kProgramName << ": warning: " << TerminalText(info.warning) << std::endl;
  return true;
}

std::string RegistryFile() { return registry::SystemRegistryFile(); }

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

namespace {
// What the registry wants said once after a write (the copy kept of a hive
// before its first change), on standard error: the output stays the table.
void ReportNotice() {
  const std::string notice = registry::TakeSystemRegistryNotice();
  if (!notice.empty()) std::cerr << kProgramName << ": note: " << TerminalText(notice) << std::endl;
}
}  // namespace

bool StoreAliasTable(const std::string& serialNumber, const AliasTable& table, std::string* error,
                     const AliasTable* expected) {
  const StoreOutcome outcome = SaveTable(serialNumber, table, expected);
  ReportNotice();
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, true);
  return false;
}

bool UpdateAliasTable(const std::string& serialNumber,
                      const std::function<void(AliasTable&)>& change, AliasTable* table,
                      std::string* error) {
  const StoreOutcome outcome = UpdateTable(serialNumber, change, table);
  ReportNotice();
  if (outcome.ok()) return true;
  *error = Explain(serialNumber, outcome, true);
  return false;
}

}  // namespace qvl::cli
