// Files qvlctl writes (export -o): whole or not at all.
#pragma once

#include <string>

namespace qvl::cli {

// Writes `bytes` as the whole file (files::WriteFileWhole): a regular
// file is replaced atomically keeping its owner and mode, a device or FIFO
// is written into, never replaced. On failure `error` names the file and
// the reason.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// True when both names lead to one existing file (links followed).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace qvl::cli
