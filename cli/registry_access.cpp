#include "cli/registry_access.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "alias/alias_store.h"
#include "cli/access_advice.h"
#include "cli/command_line.h"
#include "cli/terminal_text.h"
#include "demo/program_registry.h"
#include "discovery/converter_lookup.h"
#include "platform/registry/system_registry.h"

namespace qvl::cli {

// In the store's own words (the window's box says the same).
std::string ExplainStoreOutcome(const ConverterId& id, const StoreOutcome& outcome, bool writing) {
  const std::string serial = ShowText(ConverterName(id));
  std::string text = std::string(writing ? "cannot store data for converter "
                                         : "cannot read the alias table of converter ") +
                     serial + ": " + DescribeStoreOutcome(outcome);
  // A script needs the key that was looked for.
  if (outcome.status == StoreStatus::KeyNotFound) text += " (" + ShowText(AliasKeyPath(id)) + ")";
  if (writing && outcome.status == StoreStatus::AccessRefused) text += AccessAdvice();
  return text;
}

namespace {
std::string Explain(const ConverterId& id, const StoreOutcome& outcome, bool writing) {
  return ExplainStoreOutcome(id, outcome, writing);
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

bool ResolveConverter(const std::string& name, ConverterPort* port, std::string* error,
                      bool toWrite) {
  const discovery::Lookup found = discovery::LookUpConverter(name);
  if (!found.match) {
    *error = found.problem;
    return false;
  }
  if (toWrite && !found.match->Editable()) {
    *error = "converter " + ShowText(found.match->Name()) +
             " is not editable: " + ShowText(found.match->notEditable) + " (" +
             ShowText(AliasKeyPath(found.match->id)) + ")";
    return false;
  }
  *port = *found.match;
  return true;
}

bool LoadConfigData(const ConverterId& id, std::vector<std::uint8_t>* bytes, std::string* error) {
  const StoreOutcome outcome = ReadConfigData(id, *bytes);
  if (outcome.ok()) return true;
  *error = Explain(id, outcome, false);
  return false;
}

bool LoadAliasTable(const ConverterId& id, AliasTable* table, std::string* error) {
  const StoreOutcome outcome = LoadTable(id, *table);
  if (outcome.ok()) return true;
  *error = Explain(id, outcome, false);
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

bool StoreAliasTable(const ConverterId& id, const AliasTable& table, std::string* error,
                     const AliasTable* expected) {
  const StoreOutcome outcome = SaveTable(id, table, expected);
  ReportNotice();
  if (outcome.ok()) return true;
  *error = Explain(id, outcome, true);
  return false;
}

bool UpdateAliasTable(const ConverterId& id, const std::function<void(AliasTable&)>& change,
                      AliasTable* table, std::string* error) {
  const StoreOutcome outcome = UpdateTable(id, change, table);
  ReportNotice();
  if (outcome.ok()) return true;
  *error = Explain(id, outcome, true);
  return false;
}

bool RestoreFactoryTable(const ConverterId& id, AliasTable* table, std::string* error) {
  const StoreOutcome outcome = RestoreTable(id, table);
  ReportNotice();
  if (outcome.ok()) return true;
  *error = Explain(id, outcome, true);
  return false;
}

bool EnsureAliasTable(const ConverterId& id, const AliasTable& declared, bool overwriteUnreadable,
                      AliasTable* before, bool* changed, std::string* error) {
  const StoreOutcome outcome = EnsureTable(id, declared, overwriteUnreadable, before, changed);
  ReportNotice();
  if (outcome.ok()) return true;
  *error = Explain(id, outcome, true);
  return false;
}

}  // namespace qvl::cli
