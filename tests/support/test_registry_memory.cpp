// Linux: each test runs on a fresh in-memory copy of the fixture.
#include "platform/reg/registry.h"
#include "platform/registry/active_registry.h"
#include "support/test_registry.h"

namespace qvl::test {

const bool kOnSystemRegistry = false;

void RegistryTest::SetUp() {
  m_fixture = std::make_unique<RegistryFixture>();
  m_build(*m_fixture);
  m_registry = &m_fixture->tree;
  registry::SetActiveRegistry(m_registry);
}

void RegistryTest::TearDown() { registry::SetActiveRegistry(nullptr); }

}  // namespace qvl::test
