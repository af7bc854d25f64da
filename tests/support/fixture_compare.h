// Checks that a registry holds a fixture: every key, and every value with
// its type and bytes, read through the seam (by name, so the order in which
// a registry enumerates does not matter). Keys the registry has besides
// the fixture's are not looked at (except in the keys the fixture replaces
// or clears), nor keys whose path is too long to open.
#pragma once

#include <string>
#include <vector>

#include "support/test_registry.h"

namespace qvl::test {

// One line per difference; empty when the registry holds the fixture.
std::vector<std::string> FixtureDifferences(reg::Registry& registry,
                                            const RegistryFixture& fixture);

}  // namespace qvl::test
