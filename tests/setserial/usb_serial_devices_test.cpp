#include "setserial/usb_serial_devices.h"

#include <gtest/gtest.h>

#include "tests/setserial/fake_sysfs.h"

namespace qvl {
namespace {

struct Seen {
  std::string path, vendor, product, serial, manufacturer, productName;
  bool operator==(const Seen& o) const {
    return path == o.path && vendor == o.vendor && product == o.product && serial == o.serial &&
           manufacturer == o.manufacturer && productName == o.productName;
  }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << s.path << " " << s.vendor << ":" << s.product << " [" << s.serial << "] ["
            << s.manufacturer << "] [" << s.productName << "]";
}

TEST(UsbSerialDevices, ListsUsbTtysFtdiFirstWithTheirUsbAttributes) {
  test::FakeSysfs sys("list");
  // Two FTDI converters whose names sort wrongly as plain text.
  sys.UsbSerialTty(sys.UsbDevice("1-1", "0403", "6001", "AG0KXD3E", "FTDI", "FT232R USB UART"),
                   "ttyUSB10");
  sys.UsbSerialTty(sys.UsbDevice("1-2", "0403", "6015", "DN05ABCD", "FTDI", "FT230X Basic UART"),
                   "ttyUSB2");
  // A CH340 without serial number, listed after the FTDI ones despite ttyUSB0.
  sys.UsbSerialTty(sys.UsbDevice("1-3", "1a86", "7523", "", "", "USB Serial"), "ttyUSB0");
  // A CDC-ACM device: its device link points at the interface, one level up.
  const auto acm = sys.UsbDevice("1-4", "2341", "0043", "7573530303", "Arduino", "Uno");
  sys.Tty(acm / "1-4:1.0", "ttyACM0");
  // A built-in UART and a virtual console: no USB parent, left out.
  sys.Tty(sys.Devices() / "platform" / "serial8250", "ttyS0");
  sys.VirtualTty("tty0");

  std::vector<Seen> seen;
  for (const UsbSerialDevice& d : ListUsbSerialDevices(sys.Root(), "/dev"))
    seen.push_back({d.devicePath, d.vendorId, d.productId, d.serial, d.manufacturer, d.product});

  const std::vector<Seen> expected = {
      {"/dev/ttyUSB2", "0403", "6015", "DN05ABCD", "FTDI", "FT230X Basic UART"},
      {"/dev/ttyUSB10", "0403", "6001", "AG0KXD3E", "FTDI", "FT232R USB UART"},
      {"/dev/ttyACM0", "2341", "0043", "7573530303", "Arduino", "Uno"},
      {"/dev/ttyUSB0", "1a86", "7523", "", "", "USB Serial"},
  };
  EXPECT_EQ(seen, expected);
}

// Each channel of a multi-channel FTDI chip is a tty on an interface of
// its own; the device's bcdDevice tells the chip.
TEST(UsbSerialDevices, ChannelsAndChipComeFromTheInterfaceAndBcdDevice) {
  test::FakeSysfs sys("chips");
  const auto dual = sys.UsbDevice("1-1", "0403", "6010", "FT4DUAL", "FTDI", "Dual RS232-HS");
  test::FakeSysfs::Attr(dual, "bcdDevice", "0700");
  sys.UsbSerialTty(dual, "ttyUSB3", 0);
  sys.UsbSerialTty(dual, "ttyUSB4", 1);
  const auto bare = sys.UsbDevice("1-2", "0403", "6010", "FT4BARE", "FTDI", "Dual RS232");
  sys.UsbSerialTty(bare, "ttyUSB5", 1);  // no bcdDevice: cannot be told

  const std::vector<UsbSerialDevice> list = ListUsbSerialDevices(sys.Root(), "/dev");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].revision, std::optional<std::uint16_t>(0x0700));
  EXPECT_EQ(list[0].channel, 'A');
  EXPECT_EQ(list[1].channel, 'B');
  EXPECT_EQ(list[1].Chip(), "FT2232H");
  EXPECT_EQ(list[1].Speed(), chips::Speed::High);
  EXPECT_EQ(DescribeUsbSerialDevice(list[1]), "/dev/ttyUSB4 - Dual RS232-HS - FT4DUAL:B");
  EXPECT_EQ(list[2].revision, std::nullopt);
  EXPECT_EQ(list[2].Chip(), "FT2232D or FT2232H");
  EXPECT_EQ(list[2].Speed(), chips::Speed::Unknown);
}

TEST(UsbSerialDevices, MissingOrEmptySysfsGivesAnEmptyList) {
  EXPECT_TRUE(ListUsbSerialDevices("/nonexistent-sysfs-root").empty());
  test::FakeSysfs sys("empty");
  sys.VirtualTty("tty0");
  EXPECT_TRUE(ListUsbSerialDevices(sys.Root()).empty());
}

TEST(UsbSerialDevices, DescriptionShowsPathProductAndSerial) {
  UsbSerialDevice d{"/dev/ttyUSB0", "0403", "6001", "AG0KXD3E", "FTDI", "FT232R USB UART"};
  EXPECT_EQ(DescribeUsbSerialDevice(d), "/dev/ttyUSB0 - FT232R USB UART - AG0KXD3E");
  d.serial.clear();
  EXPECT_EQ(DescribeUsbSerialDevice(d), "/dev/ttyUSB0 - FT232R USB UART");
}

}  // namespace
}  // namespace qvl
