/*
 * Builds the FileError values that file operations return, either from an errno, which also
 * decides the kind, or from a kind and ready-made words.
 */
#include "platform/files/file_error.h"

#include <cerrno>

#include "platform/files/file_helpers.h"

namespace qvl::files {

FileError SystemFailure(const std::string& what, const std::string& path, int code) {
  FileError error;
  // A full disk (ENOSPC), for example, gives Failed.
  error.kind = code == EACCES || code == EPERM || code == EROFS ? FileError::Kind::Refused
                                                                : FileError::Kind::Failed;
  error.code = code;
  error.words = SystemError(what, path, code);
  return error;
}

FileError Failure(FileError::Kind kind, std::string words) {
  FileError error;
  error.kind = kind;
  error.words = std::move(words);
  return error;
}

}  // namespace qvl::files
