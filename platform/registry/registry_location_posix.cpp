/*
 * Works the path out from the environment anew on each call, caching nothing, so both functions
 * follow later changes.
 */
#include "platform/registry/registry_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qvl::registry {

namespace {
// Unset and empty look alike to callers: an empty QVL_REGISTRY names no file.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
}  // namespace

std::string RegistryFilePath() {
  const std::string explicitPath = Env("QVL_REGISTRY");
  if (!explicitPath.empty()) return explicitPath;
  std::string base = Env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and ignored (XDG base directories).
  if (base.empty() || base[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    // With no home found either way, this gives /.local/share, still an absolute path.
    base = home + "/.local/share";
  }
  return base + "/qvl/registry.reg";
}

bool RegistryPathIsExplicit() { return !Env("QVL_REGISTRY").empty(); }

}  // namespace qvl::registry
