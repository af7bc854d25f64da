// The in-use test of the port scan: a port is free when it can be opened
// read-only right now.
#pragma once

#include <string>

namespace qvl::discovery {

// The device path of a port name: COM1 to COM9 as they are, COM10 upward
// in the device namespace (\\.\COM10), which is the only form Windows
// accepts for them. Empty when the name has no number after its first
// three characters.
std::string PortDevicePath(const std::string& portName);

// True unless the port's device opens read-only at this moment; a port that
// cannot be opened for any reason (held, missing, no such name) counts as
// in use.
bool IsPortInUse(const std::string& portName);

}  // namespace qvl::discovery
