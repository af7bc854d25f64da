// The registry a registry test runs against.
//
// Every registry test binary defines BuildRegistryFixture once: the keys and
// values its tests expect. On Linux each test gets a fresh MemoryRegistry
// holding that fixture. In the Windows build (run under Wine) the test
// harness has imported the same fixture, written by our .reg writer, into
// the system registry, and the tests run against the real Win32 API; the
// first test checks that the import holds every key and value of the
// fixture unchanged.
//
// On Windows the registry outlives a single test: a test that writes uses
// keys no other test of its binary reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/memory_registry.h"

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

// Defined by each registry test binary.
void BuildRegistryFixture(RegistryFixture& fixture);

// Base of registry tests: the fixture is the active registry during each
// test (qvl::reg::ActiveRegistry()).
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  reg::Registry& Registry();
  // The in-memory tree, or nullptr on the real Win32 registry. Cases that
  // Wine cannot show (it enumerates values sorted; it runs as administrator)
  // need it.
  reg::MemoryRegistry* Memory() { return m_fixture ? &m_fixture->tree : nullptr; }

 private:
  std::unique_ptr<RegistryFixture> m_fixture;  // Linux only
};

// Skips the rest of a test that needs the in-memory tree, with the reason.
#define QVL_IN_MEMORY_ONLY(reason) \
  if (!Memory()) GTEST_SKIP() << (reason)

}  // namespace qvl::test
