// A second reading of a new hive, by libregf, a reader that shares no code
// with libhivex (which writes it): before the new hive takes the old one's
// place, it must read back right here too, so a fault of the writer is not
// hidden by the same fault in its own reader.
#pragma once

#include <hivex.h>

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

// True when the hive at `newPath`, as libregf reads it, holds every key and
// value the old hive holds (as libhivex read it), in the same order, with
// the same names, types and bytes, except `written`, which holds what was
// written (the only value added when the key had none of that name).
// False, with `why`, when anything else differs or the new file cannot be
// read.
bool ReadsBackAsWritten(hive_h* old, const std::string& newPath, const WrittenValue& written,
                        std::string* why);

}  // namespace qvl::hive
