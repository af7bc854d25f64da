// The writers' lock of the registry file: an exclusive flock on a lock
// file beside it, which the system drops when its holder dies.
//
// The lock file is opened without following a symbolic link, so a planted
// link never makes qvl create or open a file elsewhere, and must be a
// regular file. It is made with the owner, group and mode of the file it
// guards, so whoever may write that file may take its lock, also after
// another user (root) made it; a lock file that may not be written is
// locked read-only, which flock allows. A holder that does not let go (a stopped process) is waited
// for a bounded time only. The holder writes its process id into the file,
// so a writer that gives up can name it. Waiters take their turns in order
// of a second lock file, LOCK-queue, made the first time the lock is found
// taken, so a writer saving again and again cannot keep another out.
#pragma once

#include <chrono>
#include <string>

#include "platform/files/posix_file.h"

namespace qvl::regfile {

enum class LockFailure {
  None,
  Refused,   // no permission to create or open the lock file
  Busy,      // another process held it for the whole wait
  Unusable,  // a link, a folder or another non-file, or another error
};

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // False with `error` naming the lock file and what is wrong. A new lock
  // file gets `like`'s owner, group and mode (without execute bits).
  LockFailure Acquire(const std::string& lockPath, const files::FileOwnership& like,
                      std::chrono::milliseconds wait, std::string* error);
  void Release();
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace qvl::regfile
