/*
 * Carries one save from temporary file to renamed target, with m_temp as the state: empty when
 * there is nothing to clean up, otherwise the name of a file this object must rename or unlink.
 * Callers go through Write, or through Create, their own filling by name and Seal, and then
 * Commit. The lock is held only by reference, so it must outlive the object.
 */
#include "platform/files/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvl::files {

FileReplacement::FileReplacement(std::string target, const FileLock& lock, std::string noun)
    : m_target(std::move(target)), m_lock(lock), m_noun(std::move(noun)) {
  RemoveStaleTemporaries(m_target);
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
}

FileError FileReplacement::Write(const std::string& bytes, const FileOwnership& keep) {
  Discard();
  m_temp = WriteTemporary(m_target, bytes, &keep);
  if (m_temp.empty())
    return SystemFailure("cannot write a new " + m_noun + " in folder", DirectoryOf(m_target),
                         errno);
  return {};
}

FileError FileReplacement::Create() {
  Discard();
  int fd = -1;
  m_temp = CreateTemporary(m_target, &fd);
  if (m_temp.empty())
    return SystemFailure("cannot write a new " + m_noun + " in folder", DirectoryOf(m_target),
                         errno);
  ::close(fd);
  return {};
}

FileError FileReplacement::Seal(const FileOwnership& keep) {
  // Create closed its descriptor, so the file is reached again by name. A failure here leaves
  // m_temp set, and Discard or the destructor removes it.
  const int fd = ::open(m_temp.c_str(), O_RDWR | O_CLOEXEC);
  const bool sealed = fd >= 0 && TakeOver(fd, m_target, keep) && ::fsync(fd) == 0;
  const int e = errno;
  if (fd >= 0) ::close(fd);
  if (sealed) return {};
  return SystemFailure(
      "cannot give the new " + m_noun + " the old one's owner and security, or flush it", m_temp,
      e);
}

FileError FileReplacement::Commit(const std::function<bool()>& unchanged,
                                  const std::function<void()>& before) {
  if (before) before();
  if (!m_lock.StillHeld()) {
    Discard();
    return Failure(FileError::Kind::Failed,
                   "the lock file " + m_target +
                       ".lock was removed or replaced during the save; another writer may be at "
                       "work");
  }
  // A program that does not take our lock may have written the file since
  // it was read; replacing it now would undo that.
  if (unchanged && !unchanged()) {
    Discard();
    return Failure(FileError::Kind::Changed, m_noun + " " + m_target + " changed meanwhile");
  }
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    // The error is built before Discard, whose unlink could overwrite errno.
    const FileError error = SystemFailure("cannot replace " + m_noun, m_target, errno);
    Discard();
    return error;
  }
  // The temporary name is gone after the rename; clearing it leaves the destructor nothing to
  // unlink.
  m_temp.clear();
  SyncDirectory(DirectoryOf(m_target));
  return {};
}

}  // namespace qvl::files
