// The writers' lock of the registry file: an exclusive flock on a lock
// file beside it, which the system drops when its holder dies.
//
// The lock file is opened without following a symbolic link, so a planted
// link never makes qvl create or open a file elsewhere, and must be a
// regular file with no other hard link (another file's name). The holder's
// process id is only written into a file qvl made or one that holds
// nothing but such an id. It is made with the owner, group and mode of the file it
// guards, so whoever may write that file may take its lock, also after
// another user (root) made it; a lock file that may not be written is
// locked read-only, which flock allows. A holder that does not let go (a stopped process) is waited
// for a bounded time only. The holder writes its process id into the file,
// so a writer that gives up can say which process the file names. A lock
// file made by a user who may not write the guarded file is refused, and a
// lock is only held once the lock file's name still names the file locked,
// so a file planted or renamed into its place in a shared folder never lets
// two writers in at once. Waiters take their turns in order
// of a second lock file, LOCK-queue, made the first time the lock is found
// taken, so a writer saving again and again cannot keep another out.
#pragma once

#include <chrono>
#include <string>

#include "platform/files/file_error.h"
#include "platform/files/file_helpers.h"

namespace qvl::files {

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // The lock, or why not: Refused (no permission to create or open the
  // lock file), Busy (another process held it for the whole wait), Failed
  // (a link, a folder or another non-file, or another error), the words
  // naming the lock file. A new lock file gets `like`'s owner, group and
  // mode (without execute bits).
  FileError Acquire(const std::string& lockPath, const FileOwnership& like,
                    std::chrono::milliseconds wait);
  void Release();
  bool Held() const { return m_fd >= 0; }
  // Held, and the lock file's name still names the file locked: no one
  // removed or replaced it meanwhile (a writer then could take a lock of
  // its own on the new file). Checked again just before a save lands.
  bool StillHeld() const;
  // Removes the lock file (and an idle queue file) when letting go, so
  // nothing stays behind beside the guarded file; a writer waiting on it
  // then starts again on a new one.
  void SetRemoveOnRelease(bool remove) { m_removeOnRelease = remove; }

 private:
  int m_fd = -1;
  std::string m_path;
  bool m_removeOnRelease = false;
};

}  // namespace qvl::files
