// Writing a file whole: a reader sees the old content or the new one,
// never half of it, and a failed write leaves the old one.
#pragma once

#include <string>

namespace qvl::files {

// Writes `bytes` as the whole of `path`.
//  - A missing or regular file: a new file is created exclusively beside it
//    (never through a link), written, flushed, given the old file's mode,
//    owner and group (as far as this process may) and renamed over it; the
//    folder is flushed too. A symbolic link is written through: its target
//    is replaced and the link stays.
//  - An existing file that is no regular file (a device such as /dev/null
//    or /dev/stdout, a FIFO) is written into as it is, never replaced.
//  - A folder is refused.
// On failure `error` names the file and the system's reason.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace qvl::files
