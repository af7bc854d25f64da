// The programs' one way to open the registry they work on (qvl, qvlctl and
// the tools that stand in for them): the system's registry, and where
// Windows is absent a user's first start gets the demo registry.
#pragma once

#include <string>

namespace qvl::demo {

// Call once before anything reads the registry; false with `error` saying
// what went wrong (a registry file that is missing, unreadable, broken).
bool OpenProgramRegistry(std::string* error);

}  // namespace qvl::demo
