// Vendor id, product id and serial number from a device key path such as
// HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+FT3XK9QAA\0000.
// Both functions are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvl::discovery {

// Tests the path against VID_hhhh?PID_hhhh?.+ (letters of VID/PID in either
// case, h a hex digit, ? any one character) in one attempt that starts at
// the first V or v of the path: the first character that does not continue
// the pattern fails the test, and a path that ends inside the pattern
// passes.
bool MatchesHardwareIdPattern(const std::string& path);

// Reads the part after the first "\VID_" (found case-insensitively) as a
// formatted text stream and sets the outputs it can; see the .cpp for the
// reading steps. Outputs it cannot set keep their values. The serial number
// is the instance name after the product id: without its last character
// (the port letter) when a "+" comes before it, as below FTDIBUS, whole
// otherwise. Returns whether a "\VID_" part was found.
bool ParseHardwareId(const std::string& path, std::string& vendorId, std::string& productId,
                     std::string& serialNumber);

// The channel of a port below FTDIBUS: the last character of its instance
// name ("...\FTDIBUS\VID_0403+PID_6010+FT12ABCDB\0000" gives 'B'); 0 for a
// path not below FTDIBUS or without an instance name.
char FtdiBusChannel(const std::string& path);

// The revision in a USB hardware id ("USB\VID_0403&PID_6010&REV_0700" gives
// 0x0700); nothing when it names none.
std::optional<std::uint16_t> HardwareIdRevision(const std::string& hardwareId);

// A vendor or product id as people read it on labels and in Device Manager:
// four upper-case hex digits ("403" gives "0403", "67b" gives "067B"). Text
// that is not hex comes back unchanged.
std::string DisplayUsbId(const std::string& id);

}  // namespace qvl::discovery
