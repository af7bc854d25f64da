/*
 * Picks the registry a fixture is built in and keeps it active for the object's lifetime.
 */
#include "tests/discovery/fixture_registry.h"

namespace qvl::testing {

namespace {
// Constructed on first use, so static initialisers elsewhere can install a loader.
FixtureLoader& Loader() {
  static FixtureLoader loader;
  return loader;
}
}  // namespace

void SetFixtureLoader(FixtureLoader loader) { Loader() = std::move(loader); }

FixtureRegistry::FixtureRegistry(FixtureBuilder build) {
  if (Loader()) m_registry = Loader()(build);
  if (!m_registry) {
    build(m_memory);
    m_registry = &m_memory;
  }
  reg::SetActiveRegistry(m_registry);
}

FixtureRegistry::~FixtureRegistry() { reg::SetActiveRegistry(nullptr); }

}  // namespace qvl::testing
