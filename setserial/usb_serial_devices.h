// The USB serial converters the system knows, read from sysfs: every
// /sys/class/tty/<name> whose "device" leads, walking up the device tree,
// to a USB device (a folder with idVendor and idProduct).
#pragma once

#include <string>
#include <vector>

namespace qvl {

struct UsbSerialDevice {
  std::string devicePath;    // "/dev/ttyUSB0"
  std::string vendorId;      // "0403", as sysfs spells it
  std::string productId;     // "6001"
  std::string serial;        // empty when the device has none
  std::string manufacturer;  // empty when the device has none
  std::string product;       // empty when the device has none

  bool IsFtdi() const { return vendorId == "0403"; }
};

// FTDI converters first, then the others; within each group in the order of
// the device names with numbers compared as numbers (ttyUSB2 before
// ttyUSB10). `sysfsRoot` is "/sys" on a real system; `devDir` the folder
// the device files live in. Unreadable entries are left out; the listing
// never fails, it is empty at worst.
std::vector<UsbSerialDevice> ListUsbSerialDevices(const std::string& sysfsRoot = "/sys",
                                                  const std::string& devDir = "/dev");

// "/dev/ttyUSB0 - FT232R USB UART - AG0KXD3E", leaving out empty parts.
std::string DescribeUsbSerialDevice(const UsbSerialDevice& device);

}  // namespace qvl
