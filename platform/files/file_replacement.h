// A file replaced by a new version written beside it: the one sequence of
// every writer of a registry file or hive. The new content goes to a
// temporary file only this user may read, which then takes over the old
// file's owner, mode and Windows attributes and is flushed; it is renamed
// over the old file only while the writers' lock still holds and, where
// the caller asks, while the old file is still as it was read; the folder
// is flushed after the rename. A temporary file that was not renamed is
// removed.
#pragma once

#include <functional>
#include <string>

#include "platform/files/file_error.h"
#include "platform/files/file_helpers.h"
#include "platform/files/file_lock.h"

namespace qvl::files {

class FileReplacement {
 public:
  // A replacement of `target` (the file SaveTarget names) under `lock`;
  // `noun` names the file in messages ("registry file", "registry hive").
  // Temporary files a killed writer left beside it are removed first.
  FileReplacement(std::string target, const FileLock& lock, std::string noun);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The new content, written to a new temporary file that takes over
  // `keep` (the target's owner and mode) and is flushed.
  FileError Write(const std::string& bytes, const FileOwnership& keep);
  // An empty temporary file for a writer that fills it by its name; Seal
  // gives it `keep` and flushes it once written.
  FileError Create();
  FileError Seal(const FileOwnership& keep);
  const std::string& TemporaryPath() const { return m_temp; }
  const std::string& Target() const { return m_target; }

  // Renames the temporary file over the target. `unchanged`, when given, is
  // asked last: false makes it Changed and nothing is renamed. `before` runs
  // just before the lock is checked (a test's hook).
  FileError Commit(const std::function<bool()>& unchanged = {},
                   const std::function<void()>& before = {});
  // Gives up the temporary file (the destructor does the same).
  void Discard();

 private:
  std::string m_target;
  const FileLock& m_lock;
  std::string m_noun;
  std::string m_temp;
};

}  // namespace qvl::files
