/*
 * Makes two passes that append to one list of problems. The first walks the fixture's tree from
 * five roots, opens the matching registry key by its full path and compares values by name. The
 * second reopens the replaced and cleared keys and compares only value counts, relying on the
 * first pass to have named missing or different values.
 */
#include "support/fixture_compare.h"

#include "platform/reg/root_names.h"
#include "platform/regfile/reg_file_format.h"

namespace qvl::test {

namespace {

void CompareKey(reg::Registry& registry, reg::Root root, const reg::RegNode& node,
                const std::string& path, std::vector<std::string>& problems) {
  // Keys this deep cannot be opened by path through the A functions.
  if (path.size() > reg::kMaxSubkeyPath) return;
  reg::ScopedKey key(registry);
  if (registry.OpenKey(root, path, reg::Access::Read, key.Out()) != reg::kSuccess) {
    problems.push_back("missing key " + path);
    // Nothing below a missing key is visited, so a lost subtree gives one line rather than one for
    // each descendant.
    return;
  }
  for (const auto& v : node.Values()) {
    std::uint32_t type = 0, size = 0;
    if (registry.QueryValue(key.Get(), v.name, &type, nullptr, &size) != reg::kSuccess) {
      problems.push_back("missing value " + path + " : " + v.name);
      continue;
    }
    // The spare byte keeps the buffer pointer from being null for an empty value; null is what the
    // call above passes to ask for the size alone. The vector is then cut to the size returned.
    std::vector<std::uint8_t> data(size + 1);
    std::uint32_t got = size + 1;
    registry.QueryValue(key.Get(), v.name, &type, data.data(), &got);
    data.resize(got);
    if (type != v.type || data != v.data)
      problems.push_back("different value " + path + " : " + v.name + " (type " +
                         std::to_string(type) + ", " + std::to_string(got) + " bytes)");
  }
  for (const auto& child : node.Children())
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
  // Keys the fixture replaces or clears hold its values and no others.
  std::vector<std::string> owned = fixture.replacedKeys;
  owned.insert(owned.end(), fixture.clearedKeys.begin(), fixture.clearedKeys.end());
  for (const auto& full : owned) {
    // Splits at the first backslash: in ROOT\A\B, ROOT is looked up as the root and A\B becomes
    // the path. A name without a backslash is skipped.
    const auto slash = full.find('\\');
    reg::Root root;
    if (slash == std::string::npos || !reg::FindRootNameIgnoringCase(full.substr(0, slash), &root))
      continue;
    const std::string path = full.substr(slash + 1);
    const reg::RegNode* node = fixture.tree.FindKey(root, path);
    reg::ScopedKey key(registry);
    if (!node || registry.OpenKey(root, path, reg::Access::Read, key.Out()) != reg::kSuccess)
      continue;
    reg::KeyInfo info;
    if (registry.QueryInfoKey(key.Get(), &info) == reg::kSuccess &&
        info.valueCount != node->Values().size())
      problems.push_back("values besides the fixture's in " + full);
  }
  return problems;
}

}  // namespace qvl::test
