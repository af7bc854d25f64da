// The registry a program works on, opened once by its main and handed
// down to everything that reads or writes it: Windows' own, or where
// Windows is absent a registry kept in a .reg file or a Windows
// installation's SYSTEM hive (told from the file's first bytes, never from
// its name), and a description of which it is.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/reg/registry.h"

namespace qvl::registry {

// Which registry: Windows' own; a .reg file or a hive someone named
// (--registry, $QVL_REGISTRY); or qvl's own per-user registry file, made
// from the demo on a first start (no converter in it is on this machine).
enum class RegistryKind { Windows, File, Hive, Demo };
// "windows", "file", "hive", "demo": as JSON and manuals name them.
const char* RegistryKindName(RegistryKind kind);

struct RegistryDescription {
  RegistryKind kind = RegistryKind::Windows;
  std::string path;     // the file or hive; empty for Windows' own registry
  std::string warning;  // why it must not be written (a hive not closed cleanly); empty: none
};

// Writes a new registry file at the path; false with `error` when it cannot.
using DefaultRegistryMaker = std::function<bool(const std::string& path, std::string* error)>;

struct RegistryOptions {
  // The registry file or hive to work on (--registry); empty: $QVL_REGISTRY,
  // else the per-user registry file. Only where Windows is absent.
  std::string file;
  // Makes the per-user registry file on a first start (the demo).
  DefaultRegistryMaker makeDefault;
};

class OpenedRegistry {
 public:
  virtual ~OpenedRegistry() = default;
  virtual reg::Registry& Registry() = 0;
  virtual const RegistryDescription& Description() const = 0;
  // What the registry wants said once after a write (the copies of a hive
  // it keeps); empty when there is nothing.
  virtual std::string TakeNotice() { return {}; }
};

// A registry made and owned elsewhere (a test's, a tool's in-memory tree),
// handed over as an opened one.
class BorrowedRegistry : public OpenedRegistry {
 public:
  explicit BorrowedRegistry(reg::Registry& registry, RegistryDescription description = {})
      : m_registry(registry), m_description(std::move(description)) {}
  reg::Registry& Registry() override { return m_registry; }
  const RegistryDescription& Description() const override { return m_description; }

 private:
  reg::Registry& m_registry;
  RegistryDescription m_description;
};

// Opens the registry the options name; null, with `error` saying what went
// wrong (a file that is missing, unreadable or broken; a file named on
// Windows, whose registry is its own).
std::unique_ptr<OpenedRegistry> OpenRegistry(const RegistryOptions& options, std::string* error);

// Whether a registry file can be named at all: not on Windows, where the
// options that name one stay out of the help.
bool TakesRegistryFile();

}  // namespace qvl::registry
