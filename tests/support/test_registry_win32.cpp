// Windows: the tests run on the system registry, into which the harness
// imported the fixture. The first test checks that the import gave back
// every key and value of the fixture byte for byte, which proves our .reg
// writer against the system's own importer.
#include "platform/registry.h"
#include "support/fixture_compare.h"
#include "support/test_registry.h"

namespace qvl::test {

void RegistryTest::SetUp() {
  reg::SetActiveRegistry(nullptr);
  static bool checked = false;
  if (checked) return;
  checked = true;
  RegistryFixture fixture;
  BuildRegistryFixture(fixture);
  for (const auto& p : FixtureDifferences(reg::ActiveRegistry(), fixture))
    ADD_FAILURE() << "imported fixture: " << p;
}

void RegistryTest::TearDown() {}

reg::Registry& RegistryTest::Registry() { return reg::ActiveRegistry(); }

}  // namespace qvl::test
