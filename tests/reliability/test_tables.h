// Alias tables the save tests write: table k of a converter carries the
// 4-byte layout's flags byte, then k in the next three bytes and a pattern
// of (serial, k) in the rest, so a table torn between two saves, or another
// converter's table, never passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvl::test {

inline std::vector<std::uint8_t> NumberedTable(const std::string& serial, std::uint32_t k) {
  std::vector<std::uint8_t> table(64);
  table[0] = 0x11;
  for (int i = 1; i < 4; ++i) table[i] = static_cast<std::uint8_t>(k >> (8 * (i - 1)));
  std::uint32_t h = 2166136261u ^ k;
  for (char c : serial) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  for (std::size_t i = 4; i < table.size(); ++i) {
    h = h * 1103515245u + 12345u;
    table[i] = static_cast<std::uint8_t>(h >> 16);
  }
  return table;
}

// The k of a whole, untorn table of `serial`; -1 for anything else.
inline long long TableNumber(const std::string& serial, const std::vector<std::uint8_t>& table) {
  if (table.size() != 64) return -1;
  const std::uint32_t k = table[1] | table[2] << 8 | static_cast<std::uint32_t>(table[3]) << 16;
  return NumberedTable(serial, k) == table ? k : -1;
}

}  // namespace qvl::test
