// Linux: each test runs on a fresh in-memory copy of the fixture.
#include "platform/reg/registry.h"
#include "support/test_registry.h"

namespace qvl::test {

const bool kOnSystemRegistry = false;

void RegistryTest::SetUp() {
  m_fixture = std::make_unique<RegistryFixture>();
  m_build(*m_fixture);
  m_registry = &m_fixture->tree;
}

void RegistryTest::TearDown() {}

}  // namespace qvl::test
