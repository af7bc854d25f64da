// The USB serial converters the system knows, read from sysfs: every
// /sys/class/tty/<name> whose "device" leads, walking up the device tree,
// to a USB device (a folder with idVendor and idProduct).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chips/ftdi_chips.h"

namespace qvl {

struct UsbSerialDevice {
  std::string devicePath;    // "/dev/ttyUSB0"
  std::string vendorId;      // "0403", as sysfs spells it
  std::string productId;     // "6001"
  std::string serial;        // empty when the device has none
  std::string manufacturer;  // empty when the device has none
  std::string product;       // empty when the device has none
  // The device's bcdDevice, which tells an FTDI chip; nothing when absent.
  std::optional<std::uint16_t> revision;
  // The tty's USB interface as a channel letter (interface 0 is A); 0 when
  // the tree names none.
  char channel = 0;

  bool IsFtdi() const { return chips::ParseId(vendorId) == chips::kFtdiVendorId; }
  // The serial number, with ":B" for a channel of a multi-channel FTDI
  // chip, as qvl names converters.
  std::string Name() const;
  // What the chip is and how fast it runs, for an FTDI device.
  std::string Chip() const;
  chips::Speed Speed() const;
};

// FTDI converters first, then the others; within each group in the order of
// the device names with numbers compared as numbers (ttyUSB2 before
// ttyUSB10). `sysfsRoot` is "/sys" on a real system; `devDir` the folder
// the device files live in. Unreadable entries are left out; the listing
// never fails, it is empty at worst.
std::vector<UsbSerialDevice> ListUsbSerialDevices(const std::string& sysfsRoot = "/sys",
                                                  const std::string& devDir = "/dev");

// "/dev/ttyUSB0 - FT232R USB UART - AG0KXD3E", leaving out empty parts;
// a channel of a multi-channel FTDI chip adds ":B" to the serial.
std::string DescribeUsbSerialDevice(const UsbSerialDevice& device);

}  // namespace qvl
