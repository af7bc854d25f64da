// Where Windows is absent: the registry file the user names or keeps
// (registry_location.h), made by the caller's maker (the demo) on a first
// start, or a Windows installation's SYSTEM hive when the file named is
// one. Which is told from the file's first bytes, never from its name.
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/files/file_helpers.h"
#include "platform/hive/hive_registry.h"
#include "platform/hive/hive_state.h"
#include "platform/regfile/registry_file.h"
#include "platform/registry/open_registry.h"
#include "platform/registry/registry_location.h"

namespace qvl::registry {

namespace {

class OpenedFile : public OpenedRegistry {
 public:
  OpenedFile(std::string path, RegistryKind kind) : m_file(path) {
    m_description.kind = kind;
    m_description.path = std::move(path);
  }
  bool Load(std::string* error) { return m_file.Load(error); }
  reg::Registry& Registry() override { return m_file; }
  const RegistryDescription& Description() const override { return m_description; }

 private:
  regfile::FileRegistry m_file;
  RegistryDescription m_description;
};

class OpenedHive : public OpenedRegistry {
 public:
  explicit OpenedHive(std::string path) : m_hive(path) {
    m_description.kind = RegistryKind::Hive;
    m_description.path = std::move(path);
  }
  bool Load(std::string* error) {
    if (!m_hive.Load(error)) return false;
    m_description.warning = m_hive.Warning();
    return true;
  }
  reg::Registry& Registry() override { return m_hive; }
  const RegistryDescription& Description() const override { return m_description; }
  std::string TakeNotice() override { return m_hive.TakeBackupNotice(); }

 private:
  hive::HiveRegistry m_hive;
  RegistryDescription m_description;
};

// Only a regular file can be a hive; anything else is left to the registry
// file's own checks, which refuse it with their message.
bool StartsAsHive(const std::string& path) {
  return hive::LooksLikeHive(files::ReadRegularFileStart(path, 4));
}

}  // namespace

std::unique_ptr<OpenedRegistry> OpenRegistry(const RegistryOptions& options, std::string* error) {
  const bool named = !options.file.empty() || RegistryPathIsExplicit();
  const std::string path = !options.file.empty() ? options.file : RegistryFilePath();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // A file the user named is theirs to provide; only the per-user file is
    // made, and then from the demo.
    if (named || !options.makeDefault) {
      if (error) *error = files::SystemError("cannot open registry file", path, ENOENT);
      return nullptr;
    }
    if (!options.makeDefault(path, error)) return nullptr;
  }
  if (StartsAsHive(path)) {
    auto hive = std::make_unique<OpenedHive>(path);
    if (!hive->Load(error)) return nullptr;
    return hive;
  }
  auto file = std::make_unique<OpenedFile>(path, named ? RegistryKind::File : RegistryKind::Demo);
  if (!file->Load(error)) return nullptr;
  return file;
}

bool TakesRegistryFile() { return true; }

}  // namespace qvl::registry
