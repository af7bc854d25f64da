/*
 * Reads and writes files over POSIX calls and prepares a file's new version under a temporary name
 * beside it. The process id in that name lets RemoveStaleTemporaries tell a dead writer's
 * leftovers from files in use. WriteTemporary leaves the rename to its caller, who can then flush
 * the folder with SyncDirectory.
 */
#include "platform/files/posix_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qvl::files {

namespace {
// Shared by WriteTemporary and RemoveStaleTemporaries: if the two differed, leftovers would no
// longer be found.
constexpr char kTemporaryInfix[] = ".tmp";

// Extended attributes of `from`, the access ACL (system.posix_acl_access)
// among them, onto the open file `to`: a user who may write the file only
// through an ACL keeps that right. What the file system or this process
// cannot set is left out.
void CopyExtendedAttributes(const std::string& from, int to) {
  // A null buffer of size 0 asks only for the length. The list may change before the second call,
  // so that call's own result sets the final size.
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<std::size_t>(got));
  for (std::size_t at = 0; at < names.size();) {
    // The names lie end to end, each closed by a zero byte: "user.a" and "user.b" fill 14 bytes,
    // so `at` goes 0, 7, 14 and the loop ends.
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
}  // namespace

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "a/b" gives "a" and "b" gives ".". For "/b" the slash is at 0, where substr would give an
  // empty name instead of the root.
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
    // Checked before appending, so `bytes` never grows past the limit; a file of exactly `limit`
    // bytes still passes. On failure `bytes` keeps what was read so far.
    if (bytes->size() + static_cast<std::size_t>(n) > limit) {
      errno = EFBIG;
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
}

std::string ReadRegularFileStart(const std::string& path, std::size_t limit) {
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open. The type is then checked on
  // the descriptor, so it is that of the file really opened.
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
    // write may take fewer bytes than asked: of 10 bytes it may take 4, and the next round offers
    // the other 6.
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Parents first: with only "a" there, "a/b/c" makes "a/b" and then itself.
  if (!MakeDirectories(DirectoryOf(dir))) return false;
  // EEXIST counts as success, as another process may have made the folder since the stat.
  return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string WriteTemporary(const std::string& path, const std::string& bytes,
                           const FileOwnership* keep) {
  static unsigned counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + kTemporaryInfix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name already taken, even by a link; the loop then tries the next counter
    // value. Other errors end it at once.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return "";
  }
  if (fd < 0) return "";
  bool ok = true;
  if (keep) {
    // Only root may hand a file to another user; anyone may keep the group
    // when they belong to it. The mode goes last: a change of owner clears
    // the set-id bits.
    if (::fchown(fd, keep->owner, keep->group) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), keep->group);
    ok = ::fchmod(fd, keep->mode) == 0;
    // After the mode, because fchmod on a file with an ACL changes the ACL's mask.
    CopyExtendedAttributes(path, fd);
  }
  // Flushed before the name is returned, so a later rename does not put unflushed content in
  // place.
  ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close and unlink may overwrite errno, so it is kept for the caller.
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
    // For "r", the entry "r.tmp812-3" gives pid 812 and stops at the dash; "r.tmpx-1" gives 0 and
    // is skipped.
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-' || end[1] == '\0') continue;
    bool digits = true;
    for (const char* p = end + 1; *p; ++p) digits = digits && *p >= '0' && *p <= '9';
    if (!digits) continue;
    // Signal 0 only asks whether the process exists. EPERM means it runs under another user, so
    // ESRCH alone lets the file go.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still runs
    const std::string file = dir + "/" + name;
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
  }
  ::closedir(folder);
}

}  // namespace qvl::files
