// Registry contents for the port scan tests.
#pragma once

#include "platform/reg/memory_registry.h"
#include "support/test_registry.h"

namespace qvl::test {

// A built-in port COM1, two FTDI converters on COM5 and COM7, a listed port
// COM9 that no device claims and a SERIALCOMM entry that is not a COM port.
void BuildScanTree(reg::MemoryRegistry& r);

// The same at the real paths of a real registry: SERIALCOMM is cleared
// (Wine fills it with the host's ports and cannot delete it), the device
// tree and the ports' driver class are replaced, so that nothing of the
// system's own takes part in the scan.
void BuildScanFixture(test::RegistryFixture& fixture);

}  // namespace qvl::test
