/*
 * Takes an exclusive advisory flock on a lock file, polling until a deadline, and reports failure
 * as a LockFailure plus a message. Acquire opens and checks the file, locks it, then writes its
 * process id there, which HolderOf in a waiting process reads for the message. Release closes the
 * descriptor and leaves the file in place.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/posix_file.h"

namespace qvl::posix {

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

}  // namespace

LockFailure FileLock::Acquire(const std::string& lockPath, std::chrono::milliseconds wait,
                              std::string* error) {
  // A lock already held is given up first, even if this attempt then fails.
  Release();
  // O_NONBLOCK: a FIFO planted there must not hang the open.
  const int fd =
      ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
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
    *error = SystemError("cannot create lock file", lockPath, e);
    return e == EACCES || e == EPERM || e == EROFS ? LockFailure::Refused : LockFailure::Unusable;
  }
  struct stat st;
  // Opening can succeed on a FIFO or a device, so the type is checked on the open descriptor.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "lock file " + lockPath + " is not a regular file";
    return LockFailure::Unusable;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::microseconds(200);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = SystemError("cannot lock", lockPath, errno);
      ::close(fd);
      return LockFailure::Unusable;
    }
    // Checked only after a failed try, so a zero wait still makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string holder = HolderOf(fd);
      char waited[32];
      std::snprintf(waited, sizeof waited, "%.1f", static_cast<double>(wait.count()) / 1000.0);
      *error = "registry file is locked by another program (lock file " + lockPath +
               (holder.empty() ? "" : ", held by process " + holder) + "); gave up after " +
               waited + " s";
      ::close(fd);
      return LockFailure::Busy;
    }
    std::this_thread::sleep_for(pause);
    // Doubles from 200 microseconds: 400, 800, 1600, 3200, then stays at 4000.
    pause = std::min(pause * 2, std::chrono::microseconds(4000));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating first keeps digits of a longer old id from trailing the new one; a failure here
  // costs only the message, not the lock.
  if (::ftruncate(fd, 0) == 0) (void)::pwrite(fd, pid.data(), pid.size(), 0);
  m_fd = fd;
  return LockFailure::None;
}

void FileLock::Release() {
  if (m_fd < 0) return;
  ::close(m_fd);  // drops the lock
  m_fd = -1;
}

}  // namespace qvl::posix
