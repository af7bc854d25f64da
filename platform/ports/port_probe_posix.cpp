// Without Windows device paths, COM ports are files in the device folder
// (platform/device_folder.h). A file there may be a symbolic link to a real
// tty (COM5 -> /dev/ttyUSB0).
// Programs mark a port as theirs with an exclusive flock, as serial tools on
// Unix commonly do, so a port is free when it opens and that lock can be had.
// A port whose file is missing from an existing folder counts as held; with
// no folder at all every port counts as free.
#include "platform/ports/port_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ports/device_folder.h"

namespace qvl::ports {

namespace {

// COM followed by one or more decimal digits, nothing else: the only names
// that may become a file name, so no name reaches outside the device folder.
bool IsComName(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return false;
  for (std::size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

bool PortOpensFree(const std::string& portName, const std::string& devicePath) {
  // Never open a name that is not a port name: it could be a relative path.
  if (!IsComName(portName)) return false;
  static const std::string kDeviceNamespace = "\\\\.\\";
  std::string file = devicePath;
  if (file.compare(0, kDeviceNamespace.size(), kDeviceNamespace) == 0)
    file.erase(0, kDeviceNamespace.size());
  if (!IsComName(file)) return false;
  // Without a device folder at all (a registry export from elsewhere, put
  // here without one) nothing is known to hold a port: each is offered.
  const std::string folder = DeviceFolderPath();
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;

  // O_NOCTTY: a tty must not become our controlling terminal; O_NONBLOCK: a
  // modem line without carrier must not stall the scan.
  const int fd = open((folder + "/" + file).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (free) flock(fd, LOCK_UN);
  close(fd);
  return free;
}

}  // namespace qvl::ports
