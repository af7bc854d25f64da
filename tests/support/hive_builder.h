// Registry hives for the tests, made here and nowhere else: an empty hive
// written from the documented layout of the format (a base block and one
// bin holding the root key and its security record), then filled through
// libhivex as any program that edits hives would.
#pragma once

#include <string>

#include "platform/reg/memory_registry.h"

namespace qvl::test {

// A new hive at `path` with nothing below its root key.
bool WriteEmptyHive(const std::string& path);

// A hive at `path` holding the keys and values `tree` has below
// HKLM\SYSTEM (string data UTF-16LE, as Windows stores it).
bool WriteHive(const std::string& path, const reg::MemoryRegistry& tree);

// A SYSTEM hive as it lies on a Windows disk: `tree`'s HKLM\SYSTEM with
// CurrentControlSet stored as ControlSet00<controlSet> and a Select key
// whose Current names it.
bool WriteSystemHive(const std::string& path, const reg::MemoryRegistry& tree, int controlSet = 1);

}  // namespace qvl::test
