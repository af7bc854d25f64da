// Holds a new hive against the hive it replaces, both read by one library:
// the same keys in the same order, the same values everywhere, except the
// values written, which hold what was written.
#pragma once

#include <cstdint>
#include <memory>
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

// A hive as one reader walks it, key by key, depth first. Threaded, the
// walk starts at once on a thread of its own and runs ahead of the
// comparison (for a slow reader, whose two walks then run side by side);
// else each key is read as the comparison asks for it.
class HiveWalk {
 public:
  HiveWalk(std::unique_ptr<HiveReader> reader, bool threaded);
  ~HiveWalk();
  HiveWalk(const HiveWalk&) = delete;
  HiveWalk& operator=(const HiveWalk&) = delete;
  HiveReader& Reader() { return *m_reader; }

 private:
  friend class HiveComparison;
  std::unique_ptr<HiveReader> m_reader;
  struct Keys;
  std::unique_ptr<Keys> m_keys;
};

// What `now` holds that `before` did not, beyond `writes`; None when the
// only change is the written values (each read back with its type and
// bytes exactly). The two walks must be of one reader library.
HiveDifference CompareHives(HiveWalk& before, HiveWalk& now, const std::vector<HiveWrite>& writes);

}  // namespace qvl::hive
