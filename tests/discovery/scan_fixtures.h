// Registry contents for the port scan tests, each a plain function.
#pragma once

#include "platform/memory_registry.h"

namespace qvl::testing {

// A built-in port COM1, two FTDI converters on COM5 and COM7, a listed port
// COM9 that no device claims and a SERIALCOMM entry that is not a COM port.
void BuildScanFixture(reg::MemoryRegistry& r);

// COM1 and COM10, where COM10's device comes first in the walk.
void BuildOverlapFixture(reg::MemoryRegistry& r);

}  // namespace qvl::testing
