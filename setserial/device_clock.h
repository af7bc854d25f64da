// Which clock a device's custom divisor divides (the driver's baud_base),
// found without opening the device where it can be: opening a serial port
// raises DTR and RTS, and many boards reset on DTR.
#pragma once

#include <optional>
#include <string>

#include "setserial/custom_divisor.h"
#include "setserial/usb_serial_devices.h"

namespace qvl {

enum class ClockSource {
  Chip,     // an FTDI converter's chip (its bcdDevice): the clock its driver gives it
  Sysfs,    // the port's uartclk in sysfs (a 16550 and its kin), divided by 16
  Port,     // asked of the driver (TIOCGSERIAL), which opens the device
  Assumed,  // not known: a full-speed FTDI chip's 24000000
};
// "chip", "sysfs", "port", "assumed": as the JSON names it.
const char* ClockSourceName(ClockSource source);

struct DeviceClock {
  CustomClock clock;
  ClockSource source = ClockSource::Assumed;
  std::string problem;  // Assumed after asking the driver: why it could not tell
  bool opened = false;  // the driver was asked and the device opened
};

// How far to go for the clock: listing and choosing a port never open it;
// applying a divisor to a port whose clock neither its chip nor sysfs
// tells asks its driver (one open more than setserial's own).
enum class ClockQuery { WithoutOpening, AskThePort };

// `listed` is the device as the listing found it, or nullptr for a typed
// path. The fastest rate is the chip's for an FTDI device, else the clock
// itself.
DeviceClock ClockOfDevice(const std::string& devicePath, const UsbSerialDevice* listed,
                          ClockQuery query, const std::string& sysfsRoot = "/sys");

// The port's clock from sysfs: /sys/class/tty/<name>/uartclk divided by 16
// (the serial core's ports); nothing where sysfs does not tell it.
std::optional<std::int32_t> SysfsBaseRate(const std::string& devicePath,
                                          const std::string& sysfsRoot = "/sys");

}  // namespace qvl
