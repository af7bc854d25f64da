#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/files/file_helpers.h"

namespace qvl::files {

namespace {

// The process id the lock file names, when such a process runs; empty
// otherwise. Anyone who may write the lock file may write any number there,
// so it is only ever reported as what the file says.
std::string HolderOf(int fd) {
  char buffer[32] = {};
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "";
  std::string pid;
  for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9' && pid.size() < 10; ++i)
    pid += buffer[i];
  if (pid.empty()) return "";
  const long number = std::strtol(pid.c_str(), nullptr, 10);
  if (number <= 0 || (::kill(static_cast<pid_t>(number), 0) != 0 && errno != EPERM)) return "";
  return pid;
}

// Opens a lock file, making it when missing and `create` is set; -1 with
// errno on failure.
int OpenLockFile(const std::string& lockPath, const FileOwnership& like, bool create, bool* made) {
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

// A lock file counts only when it was made by someone who may write the
// guarded file anyway: root, its owner, this user, a member of its group
// when the group may write it (only members can give a file that group),
// anyone when everyone may. Another user's file in a shared folder could be
// renamed or replaced at will, and writers would no longer exclude each
// other.
bool TrustedLockFile(const struct stat& lock, const FileOwnership& like) {
  if (lock.st_uid == 0 || lock.st_uid == like.owner || lock.st_uid == ::geteuid()) return true;
  if (like.mode & S_IWOTH) return true;
  return (like.mode & S_IWGRP) && lock.st_gid == like.group;
}

// True when the lock file holds what a lock file of qvl's holds: nothing,
// or a process id and a line end. Anything else is some other file that
// happens to bear the name; it is locked but never written into.
bool HoldsOnlyAProcessId(int fd) {
  char buffer[32];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n < 0 || n > 21) return false;
  for (ssize_t i = 0; i < n; ++i)
    if (!(buffer[i] >= '0' && buffer[i] <= '9') && !(i == n - 1 && buffer[i] == '\n')) return false;
  return true;
}

// The queue beside the lock, when it can be used: a regular file reached
// without a link, made by someone the lock would trust. Anything else there
// is passed over; the lock alone still keeps writers apart, only not in
// turn.
int OpenQueue(const std::string& queuePath, const FileOwnership& like, bool create) {
  bool made = false;
  const int fd = OpenLockFile(queuePath, like, create, &made);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
                  !TrustedLockFile(st, like))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True while `path` names the open file `fd`: the lock taken is the one
// every other writer finds there. A lock file removed after a save, or
// replaced meanwhile, no longer is.
bool StillNamed(int fd, const std::string& path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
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

// The lock file opened (made where missing) and fit to be locked: a
// regular file with no other name, made by someone the lock may trust; -1
// with `error` otherwise.
int OpenUsableLockFile(const std::string& lockPath, const FileOwnership& like, bool* made,
                       FileError* error) {
  const int fd = OpenLockFile(lockPath, like, true, made);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP)
      *error = Failure(FileError::Kind::Failed,
                       "lock file " + lockPath + " is a symbolic link; it is not followed");
    else if (e == EISDIR)
      *error =
          Failure(FileError::Kind::Failed, "lock file " + lockPath + " is a folder, not a file");
    else
      *error =
          SystemFailure(*made ? "cannot create lock file" : "cannot open lock file", lockPath, e);
    return -1;
  }
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A hard link is another file's name too: writing the process id into
  // it would overwrite that file.
  const bool linked = regular && st.st_nlink != 1;
  if (regular && !linked && TrustedLockFile(st, like)) return fd;
  ::close(fd);
  *error =
      Failure(FileError::Kind::Failed,
              !regular ? "lock file " + lockPath + " is not a regular file"
              : linked ? "lock file " + lockPath +
                             " has other hard links (it is another file's name too); it is "
                             "not used (remove it once you know what it is)"
                       : "lock file " + lockPath + " belongs to user " + std::to_string(st.st_uid) +
                             ", who may not write the registry; it is not used (remove it "
                             "once you know who made it)");
  return -1;
}

// A writer's place in the queue, held from its first try until it has the
// lock or gives up.
class QueuePlace {
 public:
  ~QueuePlace() { Leave(); }
  // The first try: the lock at once when the queue is empty and the lock
  // free; otherwise a place in the queue (made when missing), waited for
  // until `deadline`. Locked or TimedOut (then the lock itself is tried).
  Wait TakeTurn(int lockFd, const std::string& queuePath, const FileOwnership& like,
                std::chrono::steady_clock::time_point deadline) {
    m_fd = OpenQueue(queuePath, like, false);
    if (m_fd < 0) {
      if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) return Wait::Locked;
      if (errno == EWOULDBLOCK || errno == EINTR) m_fd = OpenQueue(queuePath, like, true);
    }
    if (m_fd >= 0) (void)LockBefore(m_fd, deadline);
    return Wait::TimedOut;
  }
  // Lets the next in line wait for the lock.
  void Leave() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

// Why the lock was not had by the deadline, naming the process the lock
// file names when it runs.
FileError TimedOut(int fd, const std::string& lockPath, std::chrono::milliseconds wait) {
  const std::string holder = HolderOf(fd);
  char waited[32];
  std::snprintf(waited, sizeof waited, "%.1f", static_cast<double>(wait.count()) / 1000.0);
  return Failure(FileError::Kind::Busy,
                 "registry file is locked by another program (lock file " + lockPath +
                     (holder.empty() ? "" : ", which names process " + holder) +
                     "); gave up after " + waited + " s");
}

}  // namespace

FileError FileLock::Acquire(const std::string& lockPath, const FileOwnership& like,
                            std::chrono::milliseconds wait) {
  Release();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Polling alone is unfair: a writer that lets go and at once wants the
  // lock again takes it back before a waiter's next try, again and again.
  // So waiters line up on a second lock, the queue: the one that holds it
  // is next, and a writer coming back waits behind it. The queue file is
  // made the first time the lock is found taken; once there, everyone
  // lines up. A waiter that stops in the queue delays the others until
  // their deadline, after which they try the lock itself once.
  QueuePlace queue;
  for (bool first = true;; first = false) {
    bool made = false;
    FileError error;
    const int fd = OpenUsableLockFile(lockPath, like, &made, &error);
    if (fd < 0) return error;
    const bool ours = made || HoldsOnlyAProcessId(fd);
    Wait locked = first ? queue.TakeTurn(fd, lockPath + "-queue", like, deadline) : Wait::TimedOut;
    if (locked != Wait::Locked) locked = LockBefore(fd, deadline);
    const int lockError = errno;
    if (locked == Wait::Locked && !StillNamed(fd, lockPath)) {
      // Taken on a file that is gone from its name (removed by the writer
      // before, or replaced): whoever opens the name now would not be kept
      // out. Start again on what the name holds.
      ::close(fd);
      if (std::chrono::steady_clock::now() < deadline) continue;
      return Failure(
          FileError::Kind::Busy,
          "lock file " + lockPath + " was replaced again and again while waiting for it");
    }
    queue.Leave();
    if (locked != Wait::Locked) {
      error = locked == Wait::Failed ? SystemFailure("cannot lock", lockPath, lockError)
                                     : TimedOut(fd, lockPath, wait);
      ::close(fd);
      return error;
    }
    // The process id goes only into a file that is a lock file of ours.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (ours && ::ftruncate(fd, 0) == 0) (void)::pwrite(fd, pid.data(), pid.size(), 0);
    m_fd = fd;
    m_path = lockPath;
    return {};
  }
}

bool FileLock::StillHeld() const { return m_fd >= 0 && StillNamed(m_fd, m_path); }

void FileLock::Release() {
  if (m_fd < 0) return;
  // Removed while still held: a writer waiting on this file finds its name
  // gone once it gets the lock, and starts again on a new one.
  if (m_removeOnRelease && StillNamed(m_fd, m_path)) ::unlink(m_path.c_str());
  ::close(m_fd);  // drops the lock
  m_fd = -1;
  if (m_removeOnRelease) {
    // The queue too, when nobody is in it.
    const std::string queuePath = m_path + "-queue";
    const int queue = ::open(queuePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (queue >= 0) {
      struct stat st;
      if (::fstat(queue, &st) == 0 && S_ISREG(st.st_mode) &&
          ::flock(queue, LOCK_EX | LOCK_NB) == 0 && StillNamed(queue, queuePath))
        ::unlink(queuePath.c_str());
      ::close(queue);
    }
  }
}

}  // namespace qvl::files
