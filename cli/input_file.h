// Files qvlctl reads whole (a desired-state file): of bounded size, with a
// refusal that names the file and says what it is.
#pragma once

#include <cstddef>
#include <string>

namespace qvl::cli {

// Reads the file at `path` ("-": standard input) whole into `bytes`. False,
// with `error` naming it, for a folder ("... is a folder"), a file that
// cannot be read (the system's words), or one of more than `limit` bytes
// (a device such as /dev/zero among them: reading stops past the limit).
bool ReadBoundedFile(const std::string& path, std::size_t limit, std::string* bytes,
                     std::string* error, const std::string& what);

}  // namespace qvl::cli
