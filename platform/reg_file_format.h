// The registry editor's export format (.reg files), read into and written
// from a MemoryRegistry.
//
// Read: "Windows Registry Editor Version 5.00" or "REGEDIT4", as UTF-16LE
// with a byte-order mark or as UTF-8 with or without one, CRLF or LF line
// ends. Key lines [ROOT\path], deletions [-ROOT\path] and "name"=-, values
// "name"="text" / @=..., dword:, hex:, hex(N): with continued lines, ';'
// comments. In a 5.00 file the bytes of hex(1), hex(2) and hex(7) are
// UTF-16LE; they are stored as the narrow UTF-8 bytes the A functions give.
//
// Written: 5.00, UTF-16LE with BOM, CRLF, hex data wrapped as the registry
// editor wraps it. Reading what was written gives the same tree.
#pragma once

#include <string>
#include <vector>

#include "platform/memory_registry.h"

namespace qvl::reg {

// Applies the file's contents (`bytes`) to `tree` in order. On failure
// `error` gets "<fileName>:<line>: <what went wrong>" and `tree` may hold
// part of the file: parse into a scratch tree when that matters.
bool ParseRegFile(const std::string& bytes, const std::string& fileName, MemoryRegistry& tree,
                  std::string* error);

// The whole tree as a 5.00 export. `deletedKeys` (full paths such as
// "HKEY_LOCAL_MACHINE\SOFTWARE\x") are written first as [-KEY] lines, so
// that importing the file replaces those subtrees instead of merging.
std::string FormatRegFile(const MemoryRegistry& tree,
                          const std::vector<std::string>& deletedKeys = {});

// Root by its name in a key line: the full name or its short form (HKLM),
// any letter case, as the registry tools accept them. False when unknown.
bool ParseRootName(const std::string& name, Root* root);

}  // namespace qvl::reg
