/*
 * Writes the demo registry to a temporary file, gives it its final name in one step, then creates
 * the ports' device files. A registry file that is already there counts as success and stays as it
 * is, so a call after a partial failure carries on with the device files.
 */
#include "demo/demo_registry_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "demo/demo_registry.h"
#include "platform/files/file_helpers.h"
#include "platform/ports/device_folder.h"
#include "platform/regfile/reg_file_format.h"

namespace qvl::demo {

// The registry seam's names are this file's vocabulary.
using namespace reg;

using files::SystemError;

bool CreateDemoRegistryFile(const std::string& path, std::string* error) {
  const std::string dir = files::DirectoryOf(path);
  if (!files::MakeDirectories(dir)) {
    if (error) *error = SystemError("cannot create folder", dir, errno);
    return false;
  }
  MemoryRegistry demo;
  BuildDemoRegistry(demo);
  // The full text is written under another name first, so no reader finds a half-written file at
  // `path`.
  const std::string temp = files::WriteTemporary(path, regfile::FormatRegFile(demo), nullptr);
  if (temp.empty()) {
    if (error) *error = SystemError("cannot create registry file", path, errno);
    return false;
  }
  // link() never replaces: when two first starts race, the first file stays.
  const bool linked = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  // unlink() may overwrite errno, so the cause of a failed link() is kept for the message.
  const int savedErrno = errno;
  ::unlink(temp.c_str());
  if (!linked) {
    if (error) *error = SystemError("cannot create registry file", path, savedErrno);
    return false;
  }
  files::SyncDirectory(dir);

  // An empty file reads as a free port.
  const std::string devDir = ports::DeviceFolderBeside(path);
  if (!files::MakeDirectories(devDir)) {
    if (error) *error = SystemError("cannot create folder", devDir, errno);
    return false;
  }
  for (const char* port : kDemoPorts) {
    const std::string device = devDir + "/" + port;
    // Without O_TRUNC or O_EXCL, a device file that exists keeps its contents and is no error.
    const int fd = ::open(device.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (error) *error = SystemError("cannot create device file", device, errno);
      return false;
    }
    ::close(fd);
  }
  return true;
}

}  // namespace qvl::demo
