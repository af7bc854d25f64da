/*
 * Replaces a file by filling a temporary in the target's own folder and renaming it over the
 * target, since a rename cannot cross file systems. WriteFileWhole resolves a link first, then the
 * kind of target decides: folders fail, devices and FIFOs go to WriteInto, and regular or missing
 * files take the temporary route.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/file_helpers.h"
#include "platform/files/whole_file.h"

namespace qvl::files {

namespace {

bool Failed(const std::string& what, const std::string& path, int error, std::string* message) {
  *message = files::SystemError(what, path, error);
  return false;
}

// Into a device or FIFO as it is: replacing it would put a regular file in
// its place (as root, /dev/null itself).
bool WriteInto(const std::string& path, const std::string& bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failed("cannot open", path, errno, error);
  const bool written = files::WriteAll(fd, bytes);
  // Saved before close, which may overwrite errno; a close error is reported only when the write
  // itself succeeded.
  const int e = errno;
  if (::close(fd) != 0 && written) return Failed("cannot write", path, errno, error);
  return written || Failed("cannot write", path, e, error);
}

}  // namespace

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string* error) {
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Failed("cannot write", path, EISDIR, error);
  if (exists && !S_ISREG(st.st_mode)) return WriteInto(path, bytes, error);

  // The mask drops the file type and keeps permission, setuid, setgid and sticky bits: 0100644
  // becomes 0644.
  const files::FileOwnership keep{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
  const std::string temp = files::WriteTemporary(target, bytes, exists ? &keep : nullptr);
  if (temp.empty())
    return Failed("cannot write a new file in folder", files::DirectoryOf(target), errno, error);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // Kept because unlink may change errno before the message is built.
    const int e = errno;
    ::unlink(temp.c_str());
    return Failed("cannot replace", path, e, error);
  }
  files::SyncDirectory(files::DirectoryOf(target));
  return true;
}

}  // namespace qvl::files
