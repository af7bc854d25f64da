// How a test's registry content reaches the code under test.
//
// Each fixture is a plain function that builds keys and values into a
// MemoryRegistry. By default FixtureRegistry builds it into its own
// MemoryRegistry and makes that the active registry. A harness that runs
// these tests against a real registry (Win32 under Wine) installs a loader
// that writes the same content there instead; cases that only the
// in-memory registry can stage (unreadable keys, values in an unsorted
// creation order, refused indexes) ask for Memory() and skip without it.
//
// What a real-registry run must know:
//  - Wine enumerates values sorted by name; the fixtures create values in
//    name order so both agree, and the one creation-order case skips.
//  - Tests that wrap a MemoryRegistry of their own (watching or vanishing
//    registries, generated trees with unreadable keys) stay in memory.
//  - Windows refuses keys directly below HKEY_USERS; the root marker there
//    may need the harness's help (Wine, running as administrator, allows it).
//  - Wine's mountmgr fills HARDWARE\DEVICEMAP\SERIALCOMM with its own
//    COM1..COM4 for /dev/ttyS*; clear it before loading a scan fixture.
//  - The in-use results of the scan tests assume the fixture's free ports
//    open; under Wine that means dosdevices links comN -> a device.
#pragma once

#include <functional>

#include "platform/memory_registry.h"
#include "platform/registry.h"

namespace qvl::testing {

using FixtureBuilder = void (*)(reg::MemoryRegistry&);

// Loads the fixture into a real registry and returns it; nullptr keeps the
// in-memory default.
using FixtureLoader = std::function<reg::Registry*(FixtureBuilder)>;
void SetFixtureLoader(FixtureLoader loader);

class FixtureRegistry {
 public:
  explicit FixtureRegistry(FixtureBuilder build);
  ~FixtureRegistry();  // the system registry is active again
  FixtureRegistry(const FixtureRegistry&) = delete;
  FixtureRegistry& operator=(const FixtureRegistry&) = delete;

  reg::Registry& Registry() { return *m_registry; }
  // The in-memory tree, or nullptr when the fixture lives in a real registry.
  reg::MemoryRegistry* Memory() { return m_registry == &m_memory ? &m_memory : nullptr; }

 private:
  reg::MemoryRegistry m_memory;
  reg::Registry* m_registry = nullptr;
};

}  // namespace qvl::testing
