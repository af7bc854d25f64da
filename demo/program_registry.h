// The programs' one way to open the registry they work on (qvl, qvlctl and
// the tools that stand in for them): the system's registry, and where
// Windows is absent a user's first start gets the demo registry.
#pragma once

#include <string>

namespace qvl::demo {

// Call once before anything reads the registry; false with `error` saying
// what went wrong (a registry file that is missing, unreadable, broken).
// `registryFile`, when not empty, names the file to work on (as
// QVL_REGISTRY does): a .reg file or a SYSTEM hive. Only where Windows is
// absent; on Windows it is an error.
bool OpenProgramRegistry(std::string* error, const std::string& registryFile = {});

// Whether a registry file can be named at all: not on Windows, where the
// options that name one stay out of the help.
bool TakesRegistryFile();

}  // namespace qvl::demo
