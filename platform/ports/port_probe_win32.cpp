#include "platform/ports/port_probe.h"

#include <windows.h>

namespace qvl::ports {

bool PortOpensFree(const std::string& /*portName*/, const std::string& devicePath) {
  // A serial port admits one opener; sharing read and write only keeps us
  // from refusing others while we look.
  HANDLE handle = CreateFileA(devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace qvl::ports
