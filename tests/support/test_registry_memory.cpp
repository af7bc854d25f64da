// Linux: each test runs on a fresh in-memory copy of the fixture.
#include "platform/registry.h"
#include "support/test_registry.h"

namespace qvl::test {

void RegistryTest::SetUp() {
  m_fixture = std::make_unique<RegistryFixture>();
  BuildRegistryFixture(*m_fixture);
  reg::SetActiveRegistry(&m_fixture->tree);
}

void RegistryTest::TearDown() { reg::SetActiveRegistry(nullptr); }

reg::Registry& RegistryTest::Registry() { return m_fixture->tree; }

}  // namespace qvl::test
