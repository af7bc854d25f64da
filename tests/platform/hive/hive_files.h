// What the hive tests do to hive files: read them with an independent
// reader (regfexport), change their bytes as a damaged or hand-made hive
// would have them, and make the header's checksum right again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace qvl::test {

// regfexport's text of a hive; empty when it does not read it.
inline std::string Export(const std::string& path) {
  const std::string command = "regfexport '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  return ::pclose(pipe) == 0 ? text : std::string();
}

// The base block's checksum made right again after a change to it.
inline std::string WithChecksum(std::string bytes) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < 0x1FC; at += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, &bytes[at], 4);
    sum ^= word;
  }
  if (sum == 0) sum = 1;
  if (sum == 0xFFFFFFFF) sum = 0xFFFFFFFE;
  std::memcpy(&bytes[0x1FC], &sum, 4);
  return bytes;
}

// A key's name, as its record stores it: "nk" then, 0x48 bytes on, the
// name's length (16 bits) and, at 0x4C, the name. Gives the key `name` (of
// the same length or shorter; empty for a key whose name is unreadable in
// effect) in place of `was`. False when no key is named `was`.
inline bool RenameKeyInPlace(std::string& hive, const std::string& was, const std::string& name) {
  for (std::size_t at = hive.find(was); at != std::string::npos; at = hive.find(was, at + 1)) {
    if (at < 0x4C || hive.compare(at - 0x4C, 2, "nk") != 0) continue;
    std::uint16_t length = 0;
    std::memcpy(&length, &hive[at - 4], 2);
    if (length != was.size() || name.size() > was.size()) return false;
    hive.replace(at, name.size(), name);
    const auto newLength = static_cast<std::uint16_t>(name.size());
    std::memcpy(&hive[at - 4], &newLength, 2);
    return true;
  }
  return false;
}

}  // namespace qvl::test
