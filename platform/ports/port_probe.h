// The in-use test's one question to the operating system: can this serial
// port be opened right now? Each platform answers it in its own file
// (port_probe_win32.cpp, port_probe_posix.cpp).
#pragma once

#include <string>

namespace qvl::ports {

// Opens the port's device read-only, letting others read and write, and
// closes it again at once; nothing is read, written or configured. True when
// the open succeeded, i.e. no other program holds the port. `devicePath` is
// the Windows device path of the port (COM5, \\.\COM12); `portName` is the
// name it came from.
bool PortOpensFree(const std::string& portName, const std::string& devicePath);

}  // namespace qvl::ports
