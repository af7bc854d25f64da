#include "support/fixture_compare.h"

namespace qvl::test {

namespace {

void CompareKey(reg::Registry& registry, reg::Root root, const reg::RegNode& node,
                const std::string& path, std::vector<std::string>& problems) {
  // Keys this deep cannot be opened by path through the A functions.
  if (path.size() > reg::kMaxSubkeyPath) return;
  reg::ScopedKey key(registry);
  if (registry.OpenKey(root, path, reg::Access::Read, key.Out()) != reg::kSuccess) {
    problems.push_back("missing key " + path);
    return;
  }
  for (const auto& v : node.values) {
    std::uint32_t type = 0, size = 0;
    if (registry.QueryValue(key.Get(), v.name, &type, nullptr, &size) != reg::kSuccess) {
      problems.push_back("missing value " + path + " : " + v.name);
      continue;
    }
    std::vector<std::uint8_t> data(size + 1);
    std::uint32_t got = size + 1;
    registry.QueryValue(key.Get(), v.name, &type, data.data(), &got);
    data.resize(got);
    if (type != v.type || data != v.data)
      problems.push_back("different value " + path + " : " + v.name + " (type " +
                         std::to_string(type) + ", " + std::to_string(got) + " bytes)");
  }
  for (const auto& child : node.children)
    CompareKey(registry, root, *child, path.empty() ? child->name : path + "\\" + child->name,
               problems);
}

}  // namespace

std::vector<std::string> FixtureDifferences(reg::Registry& registry,
                                            const RegistryFixture& fixture) {
  std::vector<std::string> problems;
  for (int r = 0; r < 5; ++r) {
    const auto root = static_cast<reg::Root>(r);
    CompareKey(registry, root, fixture.tree.RootNode(root), "", problems);
  }
  return problems;
}

}  // namespace qvl::test
