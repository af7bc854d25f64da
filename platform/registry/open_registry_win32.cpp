// On Windows: the system's own registry, through the Win32 API
// (platform/reg/win32_registry.h). There is nothing to prepare, no file
// behind it, and no other to choose.
#include "platform/reg/win32_registry.h"
#include "platform/registry/open_registry.h"

namespace qvl::registry {

namespace {

class OpenedWindowsRegistry : public OpenedRegistry {
 public:
  reg::Registry& Registry() override { return reg::Win32Registry(); }
  const RegistryDescription& Description() const override { return m_description; }

 private:
  RegistryDescription m_description;  // Windows' own
};

}  // namespace

std::unique_ptr<OpenedRegistry> OpenRegistry(const RegistryOptions& options, std::string* error) {
  if (!options.file.empty()) {
    if (error)
      *error =
          "--registry is for systems without Windows' registry; on Windows qvl works on "
          "this PC's own registry";
    return nullptr;
  }
  return std::make_unique<OpenedWindowsRegistry>();
}

bool TakesRegistryFile() { return false; }

}  // namespace qvl::registry
