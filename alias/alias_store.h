// Reads and writes a converter's alias table (registry value ConfigData
// below its FTDIBUS device key) through the active registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvl {

// The size of a stored table; shorter values are refused on read.
constexpr std::uint32_t kAliasTableBytes = 64;

// "HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+" + serial +
// "A\0000\Device Parameters", the serial verbatim.
std::string AliasKeyPath(const std::string& serialNumber);

// True when ConfigData was read; `buffer` then holds exactly the value's
// bytes (its size is the value's size). A value shorter than 64 bytes or
// not of type REG_BINARY is a failed read. A serial containing a backslash
// or a NUL is refused by both operations; an empty one is not.
bool ReadAliasTable(const std::string& serialNumber, std::vector<std::uint8_t>& buffer);

// True when ConfigData was written as REG_BINARY with all of `buffer`.
bool WriteAliasTable(const std::string& serialNumber, const std::vector<std::uint8_t>& buffer);

}  // namespace qvl
