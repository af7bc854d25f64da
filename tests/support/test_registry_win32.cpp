// Windows: the tests run on the system registry, into which the harness
// imported the fixture. The first test checks that the import gave back
// every key and value of the fixture byte for byte (this proves our .reg
// writer against the system's own importer).
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/test_registry.h"

namespace qvl::test {

namespace {

void CompareKey(reg::Registry& system, reg::Root root, const reg::RegNode& node,
                const std::string& path, std::vector<std::string>& problems) {
  reg::ScopedKey key(system);
  if (system.OpenKey(root, path, reg::Access::Read, key.Out()) != reg::kSuccess) {
    problems.push_back("missing key " + path);
    return;
  }
  for (const auto& v : node.values) {
    std::uint32_t type = 0, size = 0;
    if (system.QueryValue(key.Get(), v.name, &type, nullptr, &size) != reg::kSuccess) {
      problems.push_back("missing value " + path + " : " + v.name);
      continue;
    }
    std::vector<std::uint8_t> data(size + 1);
    std::uint32_t got = size + 1;
    system.QueryValue(key.Get(), v.name, &type, data.data(), &got);
    data.resize(got);
    if (type != v.type || data != v.data)
      problems.push_back("different value " + path + " : " + v.name + " (type " +
                         std::to_string(type) + ", " + std::to_string(got) + " bytes)");
  }
  for (const auto& child : node.children)
    CompareKey(system, root, *child, path.empty() ? child->name : path + "\\" + child->name,
               problems);
}

}  // namespace

void RegistryTest::SetUp() {
  reg::SetActiveRegistry(nullptr);
  static bool checked = false;
  if (checked) return;
  checked = true;
  RegistryFixture fixture;
  BuildRegistryFixture(fixture);
  std::vector<std::string> problems;
  for (int r = 0; r < 5; ++r) {
    const auto root = static_cast<reg::Root>(r);
    CompareKey(reg::ActiveRegistry(), root, fixture.tree.RootNode(root), "", problems);
  }
  for (const auto& p : problems) ADD_FAILURE() << "imported fixture: " << p;
}

void RegistryTest::TearDown() {}

reg::Registry& RegistryTest::Registry() { return reg::ActiveRegistry(); }

}  // namespace qvl::test
