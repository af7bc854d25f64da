// Compares two registry trees completely: names with their case, value
// order, types and bytes.
#pragma once

#include <string>

#include "platform/reg/memory_registry.h"

namespace qvl::test {

// Empty when equal, else the first difference.
inline std::string TreeDifference(const reg::RegNode& a, const reg::RegNode& b,
                                  const std::string& path = "") {
  // The path grows by one name per level, so a difference in B below A is reported as \A\B.
  const std::string here = path + "\\" + a.name;
  if (a.name != b.name) return here + ": name differs from " + b.name;
  // Comparing the counts first keeps the index into b within range in the loop below.
  if (a.Values().size() != b.Values().size()) return here + ": value count differs";
  for (std::size_t i = 0; i < a.Values().size(); ++i) {
    const auto& va = a.Values()[i];
    const auto& vb = b.Values()[i];
    if (va.name != vb.name || va.type != vb.type || va.data != vb.data)
      return here + ": value " + std::to_string(i) + " (" + va.name + ") differs";
  }
  if (a.Children().size() != b.Children().size()) return here + ": subkey count differs";
  for (std::size_t i = 0; i < a.Children().size(); ++i) {
    // Subkeys are paired by position, so the same subkeys in another order count as different. The
    // first difference found is handed up unchanged and ends the walk.
    std::string d = TreeDifference(*a.Children()[i], *b.Children()[i], here);
    if (!d.empty()) return d;
  }
  return "";
}

inline std::string TreeDifference(const reg::MemoryRegistry& a, const reg::MemoryRegistry& b) {
  // Walks the roots by number, 0 to 4, which relies on the Root enumerators having those values.
  for (int r = 0; r < 5; ++r) {
    const auto root = static_cast<reg::Root>(r);
    std::string d = TreeDifference(a.RootNode(root), b.RootNode(root));
    if (!d.empty()) return d;
  }
  return "";
}

}  // namespace qvl::test
