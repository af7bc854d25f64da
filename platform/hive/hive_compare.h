// Holds a new hive against the hive it replaces, both read by one library:
// the same keys in the same order, the same values everywhere, except the
// values written, which hold what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hive/hive_reader.h"

namespace qvl::hive {

// One value a save sets.
struct HiveWrite {
  std::vector<std::string> keyPath;  // key names below the hive's root, as stored
  std::string name;                  // as stored
  std::uint32_t type = 0;
  std::string bytes;  // as stored: string data UTF-16LE
};

struct HiveDifference {
  enum class Kind {
    None,
    OldUnreadable,  // the library cannot read the hive as it is: nothing can be checked
    NewUnreadable,  // it reads the old hive but not the new one
    Differs,
  };
  Kind kind = Kind::None;
  std::string what;  // names the key and the value, for messages
  explicit operator bool() const { return kind != Kind::None; }
};

// What `now` holds that `before` did not, beyond `writes`; None when the
// only change is the written values (each read back with its type and
// bytes exactly).
HiveDifference CompareHives(HiveReader& before, HiveReader& now,
                            const std::vector<HiveWrite>& writes);

}  // namespace qvl::hive
