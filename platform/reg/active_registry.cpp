#include "platform/reg/registry.h"
#include "platform/reg/system_registry.h"

namespace qvl::reg {

namespace {
Registry* g_override = nullptr;
}

std::vector<std::string_view> KeyPathComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

Registry& ActiveRegistry() { return g_override ? *g_override : SystemRegistry(); }

void SetActiveRegistry(Registry* registry) { g_override = registry; }

}  // namespace qvl::reg
