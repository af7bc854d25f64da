#include "platform/files/file_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qvl::files {

namespace {
constexpr char kTemporaryInfix[] = ".tmp";

// Extended attributes of `from`, the access ACL (system.posix_acl_access)
// among them, onto the open file `to`: a user who may write the file only
// through an ACL keeps that right. What the file system or this process
// cannot set is left out.
void CopyExtendedAttributes(const std::string& from, int to) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
    if (length < 0) continue;
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t read = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
    if (read < 0) continue;
    (void)::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(read), 0);
  }
}
// ntfs-3g's names, in the order they are set: the attributes and the
// creation time before the security descriptor, which may take away the
// right to set anything more.
constexpr const char* kWindowsAttributes[] = {"system.ntfs_attrib", "system.ntfs_crtime",
                                              "system.ntfs_acl"};

}  // namespace

bool CopyWindowsAttributes(const std::string& from, int to) {
  for (const char* name : kWindowsAttributes) {
    char value[1 << 16];
    const ssize_t length = ::getxattr(from.c_str(), name, value, sizeof value);
    if (length < 0) continue;  // not on NTFS, or the old file has none
    if (::fsetxattr(to, name, value, static_cast<std::size_t>(length), 0) != 0) return false;
  }
  return true;
}

std::string SaveTarget(const std::string& path, std::string* error) {
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    *error = target + " has " + std::to_string(st.st_nlink) +
             " hard links: saving writes a new file, which would leave the other names with the "
             "old content; copy the file to a name of its own and work on that";
    return "";
  }
  return target;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemError(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

bool ReadWholeFile(int fd, std::string* bytes, std::size_t limit) {
  bytes->clear();
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (bytes->size() + static_cast<std::size_t>(n) > limit) {
      errno = EFBIG;
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ReadRegularFileStart(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
      const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool MayReplace(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & 0222) == 0) {
    errno = EACCES;
    return false;
  }
  return ::access(path.c_str(), W_OK) == 0;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (!MakeDirectories(DirectoryOf(dir))) return false;
  return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool TakeOver(int fd, const std::string& like, const FileOwnership& keep) {
  // Only root may hand a file to another user; anyone may keep the group
  // when they belong to it. The mode goes after the owner: a change of
  // owner clears the set-id bits.
  if (::fchown(fd, keep.owner, keep.group) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), keep.group);
  if (::fchmod(fd, keep.mode) != 0) return false;
  CopyExtendedAttributes(like, fd);
  return CopyWindowsAttributes(like, fd);
}

std::string CreateTemporary(const std::string& path, int* fd) {
  static unsigned counter = 0;
  *fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp =
        path + kTemporaryInfix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // Nobody else may open it before it has the old file's owner and mode:
    // it may hold what only they could read.
    *fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (*fd >= 0) return temp;
    if (errno != EEXIST) return "";
  }
  return "";
}

std::string WriteTemporary(const std::string& path, const std::string& bytes,
                           const FileOwnership* keep, const std::string* attributesOf) {
  int fd = -1;
  const std::string temp = CreateTemporary(path, &fd);
  if (temp.empty()) return "";
  bool ok = WriteAll(fd, bytes);
  if (keep) {
    ok = ok && TakeOver(fd, attributesOf ? *attributesOf : path, *keep);
  } else {
    // A file of its own: as a new file gets it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
  }
  ok = ok && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    errno = savedErrno;
    return "";
  }
  return temp;
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string dir = DirectoryOf(path);
  const std::string prefix = BaseNameOf(path) + kTemporaryInfix;
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // "<pid>-<n>" and nothing else.
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-' || end[1] == '\0') continue;
    bool digits = true;
    for (const char* p = end + 1; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
    if (!digits) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still runs
    const std::string file = dir + "/" + name;
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
  }
  ::closedir(folder);
}

}  // namespace qvl::files
