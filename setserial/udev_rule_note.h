// The note beside the udev rule: whether the rule matches the chosen
// device. The rule names vendor 0403, product 6001 and one serial number,
// so it matches a device only when all three are that device's own.
#pragma once

#include <string>

#include "setserial/usb_serial_devices.h"

namespace qvl {

// True when the rule's vendor and product ids are the device's, compared as
// udev compares them (exactly, as sysfs spells them).
bool UdevRuleMatchesIds(const UsbSerialDevice& device);

// The note for the rule shown for `devicePath`. `listed` is that device as
// the listing found it, or nullptr for a typed path nothing is known about.
std::string DescribeUdevRuleMatch(const std::string& devicePath, const UsbSerialDevice* listed);

}  // namespace qvl
