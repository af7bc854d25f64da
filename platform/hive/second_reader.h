// A second reading of a hive, by libregf, a reader that shares no code with
// libhivex (which writes): before a new hive takes the old one's place, it
// must read back right here too, so a fault of the writer is not hidden by
// the same fault in its own reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvl::hive {

struct WrittenValue {
  std::vector<std::string> keyPath;  // key names below the hive's root
  std::string name;
  std::uint32_t type = 0;
  std::string bytes;  // as stored: string data UTF-16LE
};

// True when the hive at `newPath` holds every key and value the hive at
// `oldPath` holds, in the same order, with the same names, types and bytes,
// except `written`, which holds what was written (the only value added when
// the key had none of that name). False, with `why`, when anything else
// differs or either file cannot be read.
bool ReadsBackAsWritten(const std::string& oldPath, const std::string& newPath,
                        const WrittenValue& written, std::string* why);

}  // namespace qvl::hive
