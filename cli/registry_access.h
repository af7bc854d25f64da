// The registry as qvlctl uses it: the same registry and the same store as
// the GUI, with failures turned into one line that says what and why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "alias/alias_table.h"

namespace qvl::cli {

// Adds --registry FILE to the program's options (offered where a registry
// file can be named; on Windows still taken, to be refused with the
// reason) and returns the usage line's part for it.
std::string AddRegistryOption(CLI::App& app);

// Opens the registry the GUI would use (the file named by --registry or
// QVL_REGISTRY, a .reg file or a SYSTEM hive, or the per-user default; the
// system's on Windows).
bool OpenRegistry(std::string* error);

// The registry file in use; empty on Windows.
std::string RegistryFile();

// Reads the converter's table; a value longer than 64 bytes gives its first
// 64, as in the GUI. On failure `error` names the converter and the reason.
bool LoadAliasTable(const std::string& serialNumber, AliasTable* table, std::string* error);

// The stored ConfigData value as it is (64 bytes or more), for export.
bool LoadConfigData(const std::string& serialNumber, std::vector<std::uint8_t>* bytes,
                    std::string* error);

// Writes the table over the stored one, keeping bytes a longer value holds
// after it; on failure `error` says why. With `expected`, only while the
// stored table is that one.
bool StoreAliasTable(const std::string& serialNumber, const AliasTable& table, std::string* error,
                     const AliasTable* expected = nullptr);

// Reads the table, lets `change` edit it and writes it back, all while the
// registry's writers' lock is held, so that changes of one converter made
// at the same time all take effect. `table` gets the table written; bytes
// beyond the first 64 of a longer value stay as they are.
bool UpdateAliasTable(const std::string& serialNumber,
                      const std::function<void(AliasTable&)>& change, AliasTable* table,
                      std::string* error);

}  // namespace qvl::cli
