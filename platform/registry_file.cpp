// The registry where Windows is absent: a .reg file (see registry_file.h).
#include "platform/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/demo_registry.h"
#include "platform/reg_file_format.h"
#include "platform/system_registry.h"

namespace qvl::reg {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SystemError(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// Reads a whole file; false with errno kept on failure.
bool ReadWholeFile(int fd, std::string* bytes) {
  bytes->clear();
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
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

bool MakeDirectories(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeDirectories(DirectoryOf(dir))) return false;
  return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

// Writes `bytes` to a new file in `path`'s folder and flushes it to disk.
// The new file gets `mode` when given, else the usual mode for new files.
// Returns the temporary file's name, empty on failure (errno kept).
std::string WriteTemporary(const std::string& path, const std::string& bytes,
                           const mode_t* mode) {
  static unsigned counter = 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return "";
  }
  if (fd < 0) return "";
  bool ok = (!mode || ::fchmod(fd, *mode) == 0) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    errno = savedErrno;
    return "";
  }
  return temp;
}

// Makes a rename in `dir` durable.
void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Holds the writers' lock file, beside the registry file, for its lifetime.
class WriteLock {
 public:
  explicit WriteLock(const std::string& registryPath) {
    m_fd = ::open((registryPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) return;
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~WriteLock() {
    if (m_fd >= 0) ::close(m_fd);  // releases the lock
  }
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace

std::string RegistryFilePath() {
  const std::string explicitPath = Env("QVL_REGISTRY");
  if (!explicitPath.empty()) return explicitPath;
  std::string base = Env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and ignored (XDG base directories).
  if (base.empty() || base[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    base = home + "/.local/share";
  }
  return base + "/qvl/registry.reg";
}

bool RegistryPathIsExplicit() { return !Env("QVL_REGISTRY").empty(); }

FileRegistry::FileRegistry(std::string path) : m_path(std::move(path)) {}

bool FileRegistry::SetPath(std::string path) {
  if (OpenKeyCount() != 0) return false;
  m_path = std::move(path);
  m_usable = false;
  m_stamp = Stamp();
  return true;
}

bool FileRegistry::ReadFile(MemoryRegistry& into, Stamp* stamp, std::string* error) const {
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = SystemError("cannot open registry file", m_path, errno);
    return false;
  }
  struct stat st;
  std::string bytes;
  const bool read = ::fstat(fd, &st) == 0 && ReadWholeFile(fd, &bytes);
  const int savedErrno = errno;
  ::close(fd);
  if (!read) {
    if (error) *error = SystemError("cannot read registry file", m_path, savedErrno);
    return false;
  }
  if (stamp) {
    stamp->mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp->size = static_cast<long long>(st.st_size);
    stamp->inode = static_cast<long long>(st.st_ino);
    stamp->device = static_cast<long long>(st.st_dev);
  }
  return ParseRegFile(bytes, m_path, into, error);
}

// Takes over the content of a freshly parsed tree. Only while no key is
// open: handles point into the tree.
void FileRegistry::Adopt(MemoryRegistry& from) {
  Clear();
  for (int r = 0; r < 5; ++r) {
    RegNode& mine = RootNode(static_cast<Root>(r));
    RegNode& theirs = from.RootNode(static_cast<Root>(r));
    mine.children = std::move(theirs.children);
    mine.values = std::move(theirs.values);
    for (auto& child : mine.children) child->parent = &mine;
  }
}

bool FileRegistry::Load(std::string* error) {
  MemoryRegistry fresh;
  Stamp stamp;
  if (!ReadFile(fresh, &stamp, error)) {
    m_usable = false;
    m_stamp = Stamp();
    return false;
  }
  Adopt(fresh);
  m_usable = true;
  m_stamp = stamp;
  return true;
}

long FileRegistry::OpenKey(Root root, const std::string& subkey, Access access, KeyHandle* out) {
  if (out) *out = kNoKey;
  // Another process may have saved since the last load. Handles point into
  // the tree, so it is only replaced between uses.
  if (OpenKeyCount() == 0) {
    struct stat st;
    Stamp now;
    if (::stat(m_path.c_str(), &st) == 0) {
      now.mtimeNs =
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
      now.size = static_cast<long long>(st.st_size);
      now.inode = static_cast<long long>(st.st_ino);
      now.device = static_cast<long long>(st.st_dev);
    }
    if (!m_usable || !(now == m_stamp)) Load(nullptr);
  }
  if (!m_usable) return kBadFormat;
  // As on Windows, a user who may not write is refused at the open for full
  // access already.
  if (access == Access::AllAccess && !MayWrite()) return kAccessDenied;
  return MemoryRegistry::OpenKey(root, subkey, access, out);
}

// The file is replaced by a rename, which only asks the folder; ask the
// file itself. A file without any write bit counts as read-only even for
// root.
bool FileRegistry::MayWrite() const {
  struct stat st;
  return ::stat(m_path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 &&
         ::access(m_path.c_str(), W_OK) == 0;
}

long FileRegistry::SetValue(KeyHandle key, const std::string& name, std::uint32_t type,
                            const std::uint8_t* data, std::uint32_t dataLen) {
  const OpenKeyState* state = Lookup(key);
  if (!state) return kInvalidHandle;
  if (state->access != Access::AllAccess) return kAccessDenied;
  if (dataLen && !data) return kInvalidParameter;
  const long rc = WriteThrough(RootOf(state->node), PathOf(state->node), name, type, data, dataLen);
  if (rc != kSuccess) return rc;
  // The file now also holds whatever other processes saved; the next open
  // with no key open loads it (the stamp no longer matches).
  m_stamp = Stamp();
  return MemoryRegistry::SetValue(key, name, type, data, dataLen);
}

long FileRegistry::WriteThrough(Root root, const std::string& path, const std::string& name,
                                std::uint32_t type, const std::uint8_t* data,
                                std::uint32_t dataLen) {
  struct stat st;
  if (::stat(m_path.c_str(), &st) != 0) return kBadFormat;
  if (!MayWrite()) return kAccessDenied;

  WriteLock lock(m_path);
  if (!lock.Held()) return errno == EACCES || errno == EPERM || errno == EROFS ? kAccessDenied
                                                                              : kWriteFault;
  // Under the lock: start from what is on disk now, so that a change
  // another process saved since our load is kept.
  MemoryRegistry current;
  if (!ReadFile(current, nullptr, nullptr)) return kBadFormat;
  RegNode* node = current.FindKey(root, path);
  if (!node) return kFileNotFound;  // deleted by someone else meanwhile
  std::vector<std::uint8_t> bytes(data, data + dataLen);
  if (RegValue* v = node->FindValue(name)) {
    v->type = type;
    v->data = std::move(bytes);
  } else {
    node->values.push_back(RegValue{name, type, std::move(bytes)});
  }
  const mode_t mode = st.st_mode & 07777;
  const std::string temp = WriteTemporary(m_path, FormatRegFile(current), &mode);
  if (temp.empty()) return errno == EACCES || errno == EROFS ? kAccessDenied : kWriteFault;
  if (::rename(temp.c_str(), m_path.c_str()) != 0) {
    const int savedErrno = errno;
    ::unlink(temp.c_str());
    return savedErrno == EACCES || savedErrno == EROFS ? kAccessDenied : kWriteFault;
  }
  SyncDirectory(DirectoryOf(m_path));
  return kSuccess;
}

bool CreateDemoRegistryFile(const std::string& path, std::string* error) {
  const std::string dir = DirectoryOf(path);
  if (!MakeDirectories(dir)) {
    if (error) *error = SystemError("cannot create folder", dir, errno);
    return false;
  }
  MemoryRegistry demo;
  BuildDemoRegistry(demo);
  const std::string temp = WriteTemporary(path, FormatRegFile(demo), nullptr);
  if (temp.empty()) {
    if (error) *error = SystemError("cannot create registry file", path, errno);
    return false;
  }
  // link() never replaces: when two first starts race, the first file stays.
  const bool linked = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  const int savedErrno = errno;
  ::unlink(temp.c_str());
  if (!linked) {
    if (error) *error = SystemError("cannot create registry file", path, savedErrno);
    return false;
  }
  SyncDirectory(dir);

  // The port probe opens <folder>/dev/<port>; an empty file reads as a free
  // port.
  const std::string devDir = dir + "/dev";
  if (!MakeDirectories(devDir)) {
    if (error) *error = SystemError("cannot create folder", devDir, errno);
    return false;
  }
  for (const char* port : {"COM1", "COM5", "COM7"}) {
    const std::string device = devDir + "/" + port;
    const int fd = ::open(device.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (error) *error = SystemError("cannot create device file", device, errno);
      return false;
    }
    ::close(fd);
  }
  return true;
}

Registry& SystemRegistry() {
  static FileRegistry registry(RegistryFilePath());
  return registry;
}

bool InitSystemRegistry(std::string* error) {
  auto& registry = static_cast<FileRegistry&>(SystemRegistry());
  // The environment at start decides, even if something read the registry
  // before.
  if (!registry.SetPath(RegistryFilePath())) {
    if (error) *error = "registry in use while starting up";
    return false;
  }
  struct stat st;
  if (::stat(registry.Path().c_str(), &st) != 0 && errno == ENOENT) {
    // A file the user named is theirs to provide; only the per-user default
    // is created, and then from the demo.
    if (RegistryPathIsExplicit()) {
      if (error) *error = SystemError("cannot open registry file", registry.Path(), ENOENT);
      return false;
    }
    if (!CreateDemoRegistryFile(registry.Path(), error)) return false;
  }
  return registry.Load(error);
}

}  // namespace qvl::reg
