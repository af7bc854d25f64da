// Which clock a device's custom divisor divides: what its driver says
// (baud_base), else what its chip is known to have, else a full-speed
// FTDI chip's 24000000.
#pragma once

#include <string>

#include "setserial/custom_divisor.h"
#include "setserial/usb_serial_devices.h"

namespace qvl {

struct DeviceClock {
  CustomClock clock;
  bool fromPort = false;  // the driver said so
  std::string problem;    // why the driver could not be asked; empty when it was
  bool opened = false;    // the device exists and could be opened
};

// `listed` is the device as the listing found it, or nullptr for a typed
// path. The fastest rate is the chip's for an FTDI device (3000000 when its
// chip cannot be told), else the clock itself.
DeviceClock ClockOfDevice(const std::string& devicePath, const UsbSerialDevice* listed);

}  // namespace qvl
