// The registry code of a file failure, for the backends kept in files: the
// one place where a lock or a replacement that failed becomes the code a
// registry call answers with.
#pragma once

#include "platform/files/file_error.h"
#include "platform/reg/registry.h"

namespace qvl::reg {

inline long CodeOf(const files::FileError& error) {
  switch (error.kind) {
    case files::FileError::Kind::None: return kSuccess;
    case files::FileError::Kind::Refused: return kAccessDenied;
    case files::FileError::Kind::Busy: return kTimeout;
    case files::FileError::Kind::Changed:
    case files::FileError::Kind::Failed: break;
  }
  return kWriteFault;
}

}  // namespace qvl::reg
