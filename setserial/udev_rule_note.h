// The note beside the udev rule: whether the rule matches the chosen
// device. The rule names vendor 0403, a product id and one serial number,
// so it matches a device only when all three are that device's own.
#pragma once

#include <cstdint>
#include <string>

#include "setserial/usb_serial_devices.h"

namespace qvl {

// The product id the rule for a device matches: a listed FTDI chip's own
// where the FTDI driver serves it, else the template's.
std::uint16_t UdevRuleProductFor(const UsbSerialDevice* listed);

// True when the rule's vendor and product ids are the device's, compared as
// udev compares them (exactly, as sysfs spells them).
bool UdevRuleMatchesIds(const UsbSerialDevice& device, std::uint16_t productId);

// The note for the rule shown for `devicePath`, matching `productId`.
// `listed` is that device as the listing found it, or nullptr for a typed
// path nothing is known about.
std::string DescribeUdevRuleMatch(const std::string& devicePath, const UsbSerialDevice* listed,
                                  std::uint16_t productId);

}  // namespace qvl
