// The registry a registry test runs against.
//
// A fixture is a function that builds the keys and values some tests
// expect. On Linux each test gets a fresh MemoryRegistry holding its
// fixture. In the Windows build (run under Wine) the tests run against the
// real Win32 API: before the first test of a fixture, the fixture is
// written by our .reg writer and imported into the system registry by the
// system's own "reg import", and the import is checked to hold every key
// and value of the fixture unchanged.
//
// A harness may import BuildRegistryFixture's content itself, made another
// way (tests/qvlctl: as qvlctl exports it), and set QVL_FIXTURE_IMPORTED=1:
// then the binary only checks that import.
//
// On Windows the registry outlives a single test: it is imported again
// only when a test needs a different fixture than the one before it. A
// test that writes uses keys no other test of its fixture reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/reg/memory_registry.h"
#include "platform/reg/registry.h"

namespace qvl::test {

struct RegistryFixture {
  reg::MemoryRegistry tree;
  // Full key paths ("HKEY_LOCAL_MACHINE\...") removed before the fixture is
  // imported into a real registry, so the fixture replaces these subtrees
  // instead of merging into whatever is there.
  std::vector<std::string> replacedKeys;
  // Full key paths whose values are all removed before the import. For
  // keys that cannot be deleted and made again, such as the volatile
  // HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM (Wine fills it with
  // the host's serial ports).
  std::vector<std::string> clearedKeys;
};

using FixtureBuilder = void (*)(RegistryFixture& fixture);

// True in the Windows build, whose tests run on the system registry; a
// fixture may stage less there where each key costs more.
extern const bool kOnSystemRegistry;

// The fixture of a binary whose tests all share one.
void BuildRegistryFixture(RegistryFixture& fixture);

// Base of registry tests: each test works on the registry holding the
// fixture (Registry()).
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() : RegistryTest(&BuildRegistryFixture) { m_binaryFixture = true; }
  explicit RegistryTest(FixtureBuilder build) : m_build(build) {}

  void SetUp() override;
  void TearDown() override;

  // The registry holding the fixture.
  reg::Registry& Registry() { return *m_registry; }
  // The in-memory tree, or nullptr on the real Win32 registry. Cases that
  // Wine cannot show (it enumerates values sorted; it runs as administrator)
  // need it.
  reg::MemoryRegistry* Memory() { return m_fixture ? &m_fixture->tree : nullptr; }

 private:
  FixtureBuilder m_build;
  bool m_binaryFixture = false;                // BuildRegistryFixture
  std::unique_ptr<RegistryFixture> m_fixture;  // Linux only
  reg::Registry* m_registry = nullptr;
};

// Skips the rest of a test that needs the in-memory tree, with the reason.
#define QVL_IN_MEMORY_ONLY(reason) \
  if (!Memory()) GTEST_SKIP() << (reason)

}  // namespace qvl::test
