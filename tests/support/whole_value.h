// ConfigData set to exactly some bytes, as a program that writes whole
// values does, through the store (so its failures read as the store's).
#pragma once

#include <cstdint>
#include <vector>

#include "alias/alias_store.h"

namespace qvl::test {

inline StoreOutcome WriteWholeValue(const ConverterId& id, const std::vector<std::uint8_t>& bytes) {
  return WriteConfigData(id, bytes);
}

}  // namespace qvl::test
