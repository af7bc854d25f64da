#include "platform/regfile/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/files/posix_file.h"

namespace qvl::regfile {

namespace {

// The holder's process id as it wrote it; empty when unknown.
std::string HolderOf(int fd) {
  char buffer[32] = {};
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "";
  std::string pid;
  for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i) pid += buffer[i];
  return pid;
}

// Opens a lock file, making it when missing and `create` is set; -1 with
// errno on failure.
int OpenLockFile(const std::string& lockPath, const files::FileOwnership& like, bool create,
                 bool* made) {
  // O_NONBLOCK: a FIFO planted there must not hang the open.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  *made = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(lockPath.c_str(), O_RDWR | kFlags);
    if (fd >= 0) return fd;
    // flock needs no write access: a lock file made by another user (root
    // saving a user's registry) still serves everyone who may read it.
    if (errno == EACCES) return ::open(lockPath.c_str(), O_RDONLY | kFlags);
    if (errno != ENOENT || !create) return -1;
    const mode_t mode = like.mode & 0666;
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // another writer made it meanwhile
      *made = true;
      return -1;
    }
    // As the guarded file's owner has it, whoever made it; the umask does
    // not narrow it. Only root may give a file away.
    if (::fchown(fd, like.owner, like.group) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), like.group);
    (void)::fchmod(fd, mode);
    *made = true;
    return fd;
  }
  return -1;
}

// The queue beside the lock, when it can be used: a regular file reached
// without a link. Anything else there is passed over; the lock alone still
// keeps writers apart, only not in turn.
int OpenQueue(const std::string& queuePath, const files::FileOwnership& like, bool create) {
  bool made = false;
  const int fd = OpenLockFile(queuePath, like, create, &made);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

enum class Wait { Locked, TimedOut, Failed };

// Tries the lock until `deadline`, at least once; on Failed errno tells why.
Wait LockBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::microseconds(200);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Wait::Failed;
    if (std::chrono::steady_clock::now() >= deadline) return Wait::TimedOut;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(1000));
  }
  return Wait::Locked;
}

}  // namespace

LockFailure FileLock::Acquire(const std::string& lockPath, const files::FileOwnership& like,
                              std::chrono::milliseconds wait, std::string* error) {
  Release();
  bool made = false;
  const int fd = OpenLockFile(lockPath, like, true, &made);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP) {
      *error = "lock file " + lockPath + " is a symbolic link; it is not followed";
      return LockFailure::Unusable;
    }
    if (e == EISDIR) {
      *error = "lock file " + lockPath + " is a folder, not a file";
      return LockFailure::Unusable;
    }
    *error =
        files::SystemError(made ? "cannot create lock file" : "cannot open lock file", lockPath, e);
    return e == EACCES || e == EPERM || e == EROFS ? LockFailure::Refused : LockFailure::Unusable;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "lock file " + lockPath + " is not a regular file";
    return LockFailure::Unusable;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Polling alone is unfair: a writer that lets go and at once wants the
  // lock again takes it back before a waiter's next try, again and again.
  // So waiters line up on a second lock, the queue: the one that holds it
  // is next, and a writer coming back waits behind it. The queue file is
  // made the first time the lock is found taken; once there, everyone
  // lines up. A waiter that stops in the queue delays the others until
  // their deadline, after which they try the lock itself once.
  const std::string queuePath = lockPath + "-queue";
  Wait locked = Wait::TimedOut;
  int queue = OpenQueue(queuePath, like, false);
  if (queue < 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      locked = Wait::Locked;
    else if (errno == EWOULDBLOCK || errno == EINTR)
      queue = OpenQueue(queuePath, like, true);
  }
  if (queue >= 0) (void)LockBefore(queue, deadline);
  if (locked != Wait::Locked) locked = LockBefore(fd, deadline);
  const int lockError = errno;
  if (queue >= 0) ::close(queue);  // the next in line may now wait for the lock
  if (locked == Wait::Failed) {
    *error = files::SystemError("cannot lock", lockPath, lockError);
    ::close(fd);
    return LockFailure::Unusable;
  }
  if (locked == Wait::TimedOut) {
    const std::string holder = HolderOf(fd);
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f", static_cast<double>(wait.count()) / 1000.0);
    *error = "registry file is locked by another program (lock file " + lockPath +
             (holder.empty() ? "" : ", held by process " + holder) + "); gave up after " + waited +
             " s";
    ::close(fd);
    return LockFailure::Busy;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)::pwrite(fd, pid.data(), pid.size(), 0);
  m_fd = fd;
  return LockFailure::None;
}

void FileLock::Release() {
  if (m_fd < 0) return;
  ::close(m_fd);  // drops the lock
  m_fd = -1;
}

}  // namespace qvl::regfile
