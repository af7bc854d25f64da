// Where a converter's alias table lives in the registry: its key, named
// from the converter's id, and the value that holds the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "alias/converter_id.h"

namespace qvl {

// The value that holds a converter's alias table.
inline constexpr char kConfigDataName[] = "ConfigData";

// "HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\" + InstanceName(id) +
// "\0000\Device Parameters", the serial verbatim.
std::string AliasKeyPath(const ConverterId& id);
// The same key below HKEY_LOCAL_MACHINE, as the registry opens it.
std::string AliasSubkeyPath(const ConverterId& id);
// Its parent below HKEY_LOCAL_MACHINE: the converter's device key
// ("...+<serial><channel>\0000"), which the driver registers.
std::string AliasDeviceSubkeyPath(const ConverterId& id);

// Whether the id addresses its own key: a backslash would step into another
// key and a NUL would cut the path short inside the registry API, and the
// channel must be a letter. Every store operation refuses any other id.
bool IsAddressable(const ConverterId& id);

// The converter's key with `configData` as its ConfigData, alone, as a
// .reg file (UTF-16LE, 5.00) that Windows' "reg import" reads: its whole
// path is one section, so importing it opens no parent key for writing (on
// Windows the Enum keys above it refuse that).
std::string ConfigDataRegFile(const ConverterId& id, const std::vector<std::uint8_t>& configData);

}  // namespace qvl
