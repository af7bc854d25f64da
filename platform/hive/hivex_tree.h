// The hive's tree as libhivex gives it, in the forms the hive store and
// its checks share: names, the children a key really has, values with
// their whole names and stored bytes.
#pragma once

#include <hivex.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/hive/hive_reader.h"

namespace qvl::hive {

// What libhivex hands out is the caller's to free.
struct Freed {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freed>;

// An open hive, closed with its owner.
class HiveHandle {
 public:
  explicit HiveHandle(hive_h* hive) : h(hive) {}
  HiveHandle(const HiveHandle&) = delete;
  HiveHandle& operator=(const HiveHandle&) = delete;
  ~HiveHandle() {
    if (h) hivex_close(h);
  }
  hive_h* const h;
};

// A key's name; empty when its record cannot be read.
std::string NodeName(hive_h* h, hive_node_h node);

// The children a node really has: those whose own record names it as their
// parent. A hostile hive can list a node under several parents or under its
// own child; walking that would never end.
std::vector<hive_node_h> Children(hive_h* h, hive_node_h node);

// A value's type as the hive stores it: any 32-bit number, most of which
// hive_type does not name, so it is never read as that enum.
std::uint32_t TypeNumber(const hive_type& type);

std::vector<RawValue> RawValues(hive_h* h, hive_node_h node);

// Opens a hive held in memory: libhivex opens files by name only, so the
// bytes go to an anonymous in-memory file first. libhivex then reads them
// into memory of its own ("for writing": it maps a file opened for reading
// only). Null, with errno, when libhivex refuses them.
hive_h* OpenHiveBytes(const std::string& bytes);

// Finds `path` below the hive's root: the name as written, else one in
// other letter case, as the registry finds names. 0 when missing.
hive_node_h Find(hive_h* h, const std::vector<std::string>& path);

}  // namespace qvl::hive
