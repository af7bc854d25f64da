// The registry a new user starts with where Windows is absent: three serial
// ports as Windows registers them, so the whole program can be tried out.
//  - COM1: a built-in port, ACPI\PNP0501\1.
//  - COM5: FTDI converter FT5X2KQ9 with the driver's factory ConfigData.
//  - COM7: FTDI converter FTB3M8ZD whose 57600 slot runs 45000 bit/s.
#pragma once

#include "platform/reg/memory_registry.h"

namespace qvl::demo {

void BuildDemoRegistry(reg::MemoryRegistry& tree);

// The demo's serial ports: a built-in one and the two converters'.
inline constexpr const char* kDemoPorts[] = {"COM1", "COM5", "COM7"};

}  // namespace qvl::demo
