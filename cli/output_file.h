// Files qvlctl writes (export -o): whole or not at all.
#pragma once

#include <string>

namespace qvl::cli {

// Writes `bytes` to a new file beside `path` and renames it over `path`, so
// a reader never sees half a file and a failed write leaves the old one. A
// symbolic link is written through. On failure `error` names the file and
// the reason.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// True when both names lead to one existing file (links followed).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace qvl::cli
