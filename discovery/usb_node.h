// The USB device an FTDI port belongs to, as the registry keeps it:
// Enum\\USB\\VID_0403&PID_<product>\\<serial>, whose HardwareID names the
// device's revision ("USB\\VID_0403&PID_6010&REV_0700"), the bcdDevice that
// tells chips of one product id apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/reg/registry.h"

namespace qvl::discovery {

// The revision the USB node of (vendor, product, serial) names; ids as the
// scan reads them ("403", "6010"). Nothing when the node or its revision is
// missing.
std::optional<std::uint16_t> UsbRevision(reg::Registry& registry, const std::string& vendorId,
                                         const std::string& productId,
                                         const std::string& serialNumber);

}  // namespace qvl::discovery
