// What went wrong with a file, in the system's own terms: the errno of the
// call that failed (0 where no call did: a lock another process holds, a
// file another writer changed meanwhile) and the words for messages, which
// name the file and say why. The file operations of this folder answer
// with one.
#pragma once

#include <string>

namespace qvl::files {

struct FileError {
  enum class Kind {
    None,
    Refused,  // no permission (EACCES, EPERM, a read-only file system)
    Busy,     // another process held the lock for the whole wait
    Changed,  // another writer changed the file since it was read
    Failed,   // anything else
  };
  Kind kind = Kind::None;
  int code = 0;  // errno; 0 when no system call failed
  std::string words;

  bool ok() const { return kind == Kind::None; }
};

// A failed system call on `path`: "<what> <path>: <strerror(code)>",
// Refused for EACCES, EPERM and EROFS.
FileError SystemFailure(const std::string& what, const std::string& path, int code);
// A failure of `kind` that no system call had.
FileError Failure(FileError::Kind kind, std::string words);

}  // namespace qvl::files
