// A hive's tree as one reader library reads it, from bytes in memory: the
// form in which a new hive is held against the hive it replaces.
//
// Two libraries read hives here, libhivex (which also writes them) and
// libregf (which shares no code with it). They do not agree on every value
// of a real hive (libregf reads some 1-4-byte values kept inside the value
// record as 00, and cuts strings at their first NUL), so a hive is only
// ever compared with another through the same library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvl::hive {

struct RawValue {
  std::string name;  // whole: a NUL inside it kept
  std::uint32_t type = 0;
  std::string bytes;  // as stored
};

class HiveReader {
 public:
  // A key: an offset (libhivex) or an object the reader made (libregf).
  struct Node {
    std::size_t id = 0;
    std::shared_ptr<void> object;
  };

  virtual ~HiveReader() = default;
  // The library's name, for messages: "libhivex".
  virtual const char* Library() const = 0;
  // False when the bytes are no hive this library can read.
  virtual bool Root(Node* root) = 0;
  // Each false when the library cannot read that part of the key.
  virtual bool Name(const Node& key, std::string* name) = 0;
  virtual bool Values(const Node& key, std::vector<RawValue>* values) = 0;
  virtual bool Children(const Node& key, std::vector<Node>* children) = 0;
};

// Readers over `bytes`, which must outlive them. Null when the library
// cannot open the bytes at all.
std::unique_ptr<HiveReader> ReadWithHivex(const std::string& bytes);
std::unique_ptr<HiveReader> ReadWithRegf(const std::string& bytes);

}  // namespace qvl::hive
