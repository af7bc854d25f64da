/*
 * Keeps one registry open for the whole run and passes table reads and writes to the alias store,
 * turning failed outcomes into one-line errors. AddOption binds the file name that Named and Open
 * read, so both give their real answer only after the command line is parsed. Open must succeed
 * before Registry() or Description() is used, since both dereference m_opened. ResolveConverter
 * then turns a typed name into a port, whose id the load and store functions take.
 */
#include "cli/registry_access.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "alias/alias_store.h"
#include "cli/access_advice.h"
#include "cli/command_line.h"
#include "cli/terminal_text.h"
#include "demo/demo_registry_file.h"
#include "discovery/converter_lookup.h"

namespace qvl::cli {

// In the store's own words (the window's box says the same).
std::string ExplainStoreOutcome(const ConverterId& id, const StoreOutcome& outcome, bool writing) {
  const std::string serial = ShowText(ConverterName(id));
  // A failed read whose key is missing gives "cannot read the alias table of converter NAME: "
  // followed by the store's description and the key path in parentheses.
  std::string text = std::string(writing ? "cannot store data for converter "
                                         : "cannot read the alias table of converter ") +
                     serial + ": " + DescribeStoreOutcome(outcome);
  // A script needs the key that was looked for.
  if (outcome.status == StoreStatus::KeyNotFound) text += " (" + ShowText(AliasKeyPath(id)) + ")";
  // Only a refused write gets the advice; a refused read ends with the store's description.
  if (writing && outcome.status == StoreStatus::AccessRefused) text += AccessAdvice();
  return text;
}

namespace {}  // namespace

std::string RegistryAccess::AddOption(CLI::App& app) {
  CLI::Option* option =
      app.add_option("--registry", m_file,
                     "The registry to work on, where Windows is absent: a .reg file or a Windows "
                     "installation's SYSTEM hive (told from its content); default $QVL_REGISTRY");
  // The option is registered before this test, so it parses on either platform; only the usage
  // line and the help differ.
  if (registry::TakesRegistryFile()) return " [--registry FILE]";
  option->group("");  // not offered
  return "";
}

bool RegistryAccess::Named() const {
  const char* environment = std::getenv("QVL_REGISTRY");
  // A QVL_REGISTRY that is set but empty counts as unset. Where registry files are not taken, the
  // answer is true whatever was given.
  return !registry::TakesRegistryFile() || !m_file.empty() || (environment && *environment);
}

bool RegistryAccess::Open(std::string* error) {
  if (m_opened) return true;
  // A failed open leaves m_opened null, so a later call tries again, while a success is kept by
  // the test above.
  m_opened = registry::OpenRegistry({m_file, demo::CreateDemoRegistryFile}, error);
  if (!m_opened) return false;
  // Read, not written: a hive Windows did not close cleanly.
  const std::string& warning = m_opened->Description().warning;
  // Standard error keeps the warning out of a JSON document on standard output, and the early
  // return above keeps it from being repeated.
  if (!warning.empty())
    std::cerr << kProgramName << ": warning: " << TerminalText(warning) << std::endl;
  return true;
}

void RegistryAccess::ReportNotice() {
  const std::string notice = m_opened ? m_opened->TakeNotice() : std::string();
  if (!notice.empty()) std::cerr << kProgramName << ": note: " << TerminalText(notice) << std::endl;
}

bool ResolveConverter(reg::Registry& registry, const std::string& name, ConverterPort* port,
                      std::string* error, bool toWrite) {
  const discovery::Lookup found = discovery::LookUpConverter(registry, name);
  if (!found.match) {
    *error = found.problem;
    return false;
  }
  // Tested before the port is copied out, so a refusal leaves the caller's *port as it was.
  if (toWrite && !found.match->Editable()) {
    *error = "converter " + ShowText(found.match->Name()) +
             " is not editable: " + ShowText(found.match->notEditable) + " (" +
             ShowText(AliasKeyPath(found.match->id)) + ")";
    return false;
  }
  *port = *found.match;
  return true;
}

bool LoadConfigData(RegistryAccess& registry, const ConverterId& id,
                    std::vector<std::uint8_t>* bytes, std::string* error) {
  const StoreOutcome outcome = ReadConfigData(registry.Registry(), id, *bytes);
  if (outcome.ok()) return true;
  *error = ExplainStoreOutcome(id, outcome, false);
  return false;
}

bool LoadAliasTable(RegistryAccess& registry, const ConverterId& id, AliasTable* table,
                    std::string* error) {
  const StoreOutcome outcome = LoadTable(registry.Registry(), id, *table);
  if (outcome.ok()) return true;
  *error = ExplainStoreOutcome(id, outcome, false);
  return false;
}

bool StoreAliasTable(RegistryAccess& registry, const ConverterId& id, const AliasTable& table,
                     std::string* error, const AliasTable* expected) {
  // A null `expected`, the default, writes without comparing with the stored table.
  const StoreOutcome outcome = SaveTable(registry.Registry(), id, table, expected);
  // Comes before the outcome is tested, so a notice is printed even when the write fails.
  registry.ReportNotice();
  if (outcome.ok()) return true;
  *error = ExplainStoreOutcome(id, outcome, true);
  return false;
}

bool UpdateAliasTable(RegistryAccess& registry, const ConverterId& id,
                      const std::function<void(AliasTable&)>& change, AliasTable* table,
                      std::string* error) {
  // `change` runs inside this one store call. A separate load and store without `expected` could
  // overwrite what another writer stored in between.
  const StoreOutcome outcome = UpdateTable(registry.Registry(), id, change, table);
  registry.ReportNotice();
  if (outcome.ok()) return true;
  *error = ExplainStoreOutcome(id, outcome, true);
  return false;
}

bool RestoreFactoryTable(RegistryAccess& registry, const ConverterId& id, AliasTable* table,
                         std::string* error) {
  const StoreOutcome outcome = RestoreTable(registry.Registry(), id, table);
  registry.ReportNotice();
  if (outcome.ok()) return true;
  *error = ExplainStoreOutcome(id, outcome, true);
  return false;
}

bool EnsureAliasTable(RegistryAccess& registry, const ConverterId& id, const AliasTable& declared,
                      bool overwriteUnreadable, AliasTable* before, bool* changed,
                      std::string* error) {
  const StoreOutcome outcome =
      EnsureTable(registry.Registry(), id, declared, overwriteUnreadable, before, changed);
  // Also reached when the stored table already matched; an empty notice prints nothing.
  registry.ReportNotice();
  if (outcome.ok()) return true;
  *error = ExplainStoreOutcome(id, outcome, true);
  return false;
}

}  // namespace qvl::cli
