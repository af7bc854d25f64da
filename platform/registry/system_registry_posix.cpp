// The system registry where Windows is absent: the registry file of the
// user (platform/registry/registry_location.h), made by the caller's maker
// (the demo) on a first start, or a Windows installation's SYSTEM hive
// (platform/hive/hive_registry.h) when the file named is one. Which is told
// from the file's first bytes, never from its name.
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/files/file_helpers.h"
#include "platform/hive/hive_registry.h"
#include "platform/hive/hive_state.h"
#include "platform/regfile/registry_file.h"
#include "platform/registry/registry_location.h"
#include "platform/registry/system_registry.h"

namespace qvl::registry {

namespace {

regfile::FileRegistry& FileBackend() {
  static regfile::FileRegistry registry(RegistryFilePath());
  return registry;
}

std::unique_ptr<hive::HiveRegistry>& HiveBackend() {
  static std::unique_ptr<hive::HiveRegistry> registry;
  return registry;
}

// Only a regular file can be a hive; anything else is left to the registry
// file's own checks, which refuse it with their message.
bool StartsAsHive(const std::string& path) {
  return hive::LooksLikeHive(files::ReadRegularFileStart(path, 4));
}

}  // namespace

reg::Registry& SystemRegistry() {
  if (HiveBackend()) return *HiveBackend();
  return FileBackend();
}

std::string SystemRegistryFile() {
  return HiveBackend() ? HiveBackend()->Path() : FileBackend().Path();
}

SystemRegistryInfo DescribeSystemRegistry() {
  SystemRegistryInfo info;
  info.file = SystemRegistryFile();
  if (HiveBackend()) {
    info.hive = true;
    info.warning = HiveBackend()->Warning();
  }
  return info;
}

std::string TakeSystemRegistryNotice() {
  return HiveBackend() ? HiveBackend()->TakeBackupNotice() : std::string();
}

bool InitSystemRegistry(std::string* error, const DefaultRegistryMaker& makeDefault) {
  auto& file = FileBackend();
  // The environment at start decides, even if something read the registry
  // before.
  const std::string path = RegistryFilePath();
  if (!file.SetPath(path)) {
    if (error) *error = "registry in use while starting up";
    return false;
  }
  HiveBackend().reset();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // A file the user named is theirs to provide; only the per-user default
    // is created, and then from the demo.
    if (RegistryPathIsExplicit() || !makeDefault) {
      if (error) *error = files::SystemError("cannot open registry file", path, ENOENT);
      return false;
    }
    if (!makeDefault(path, error)) return false;
  }
  if (StartsAsHive(path)) {
    auto hive = std::make_unique<hive::HiveRegistry>(path);
    if (!hive->Load(error)) return false;
    HiveBackend() = std::move(hive);
    return true;
  }
  return file.Load(error);
}

}  // namespace qvl::registry
