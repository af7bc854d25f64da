// The registry as qvlctl uses it: opened once, when a command first needs
// it, as --registry or $QVL_REGISTRY name it (on Windows, Windows' own), and
// handed to every command; the same store as the GUI, with failures turned
// into one line that says what and why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "alias/converter_id.h"
#include "alias/converter_port.h"
#include "chips/ftdi_chips.h"
#include "platform/registry/open_registry.h"

namespace qvl::cli {

class RegistryAccess {
 public:
  // Adds --registry FILE to the program's options (offered where a registry
  // file can be named; on Windows still taken, to be refused with the
  // reason) and returns the usage line's part for it.
  std::string AddOption(CLI::App& app);
  // Whether a registry was named (--registry or $QVL_REGISTRY), or one is
  // Windows' own: where there is none, Linux lists its own converters.
  bool Named() const;

  // Opens the registry the GUI would use (the file named by --registry or
  // $QVL_REGISTRY, a .reg file or a SYSTEM hive, or the per-user registry
  // made from the demo; the system's on Windows); once. False with `error`.
  // A hive Windows did not close cleanly is said on standard error.
  bool Open(std::string* error);
  reg::Registry& Registry() { return m_opened->Registry(); }
  const registry::RegistryDescription& Description() const { return m_opened->Description(); }
  // What the registry wants said after a write (the copies of a hive),
  // printed on standard error; the output stays the command's.
  void ReportNotice();

 private:
  std::string m_file;  // --registry; empty: none given
  std::unique_ptr<registry::OpenedRegistry> m_opened;
};

// The converter port a command names ("SERIAL", or "SERIAL:CHANNEL" for a
// channel of a multi-channel chip), with its chip. False, with `error`
// naming the choices, when the name is not one converter's; with
// `toWrite`, also for a port qvl cannot edit (the rule the port listing
// and the window apply), naming the reason.
bool ResolveConverter(reg::Registry& registry, const std::string& name, ConverterPort* port,
                      std::string* error, bool toWrite = false);

// Reads the converter's table; a value longer than 64 bytes gives its first
// 64, as in the GUI. On failure `error` names the converter and the reason.
bool LoadAliasTable(RegistryAccess& registry, const ConverterId& id, AliasTable* table,
                    std::string* error);

// The stored ConfigData value as it is (64 bytes or more), for export.
bool LoadConfigData(RegistryAccess& registry, const ConverterId& id,
                    std::vector<std::uint8_t>* bytes, std::string* error);

// Writes the table over the stored one, keeping bytes a longer value holds
// after it; on failure `error` says why. With `expected`, only while the
// stored table is that one.
bool StoreAliasTable(RegistryAccess& registry, const ConverterId& id, const AliasTable& table,
                     std::string* error, const AliasTable* expected = nullptr);

// Reads the table, lets `change` edit it and writes it back, all while the
// registry's writers' lock is held, so that changes of one converter made
// at the same time all take effect. `table` gets the table written; bytes
// beyond the first 64 of a longer value stay as they are.
bool UpdateAliasTable(RegistryAccess& registry, const ConverterId& id,
                      const std::function<void(AliasTable&)>& change, AliasTable* table,
                      std::string* error);

// Writes the factory table in the stored table's layout (RestoreTable).
bool RestoreFactoryTable(RegistryAccess& registry, const ConverterId& id, AliasTable* table,
                         std::string* error);

// Makes `declared` the converter's table, writing only where the stored
// table differs (see EnsureTable): `before` the table stored before,
// `changed` whether it was written; on failure `error` says why.
bool EnsureAliasTable(RegistryAccess& registry, const ConverterId& id, const AliasTable& declared,
                      bool overwriteUnreadable, AliasTable* before, bool* changed,
                      std::string* error);

// One line naming the converter and what the store found when reading or
// (`writing`) storing its table.
std::string ExplainStoreOutcome(const ConverterId& id, const StoreOutcome& outcome, bool writing);

}  // namespace qvl::cli
