// Where a port's clock comes from: its FTDI chip or sysfs, without opening
// the port; the driver is asked only when applying to a port neither tells.
#include "setserial/device_clock.h"

#include <gtest/gtest.h>

#include "tests/setserial/fake_sysfs.h"

namespace qvl {
namespace {

TEST(DeviceClock, ComesFromTheChipOrSysfsAndOpensThePortOnlyWhenAskedTo) {
  test::FakeSysfs sys("clock");
  const auto hi = sys.UsbDevice("1-1", "0403", "6010", "FT4DUAL", "FTDI", "Dual RS232-HS");
  test::FakeSysfs::Attr(hi, "bcdDevice", "0700");
  sys.UsbSerialTty(hi, "ttyUSB0", 1);
  const auto odd = sys.UsbDevice("1-2", "0403", "6001", "FTODD", "FTDI", "New chip");
  test::FakeSysfs::Attr(odd, "bcdDevice", "2000");
  sys.UsbSerialTty(odd, "ttyUSB1", 0);
  sys.SerialCoreTty("ttyS0", "1843200");
  const std::vector<UsbSerialDevice> listed = ListUsbSerialDevices(sys.Root(), "/dev");
  ASSERT_EQ(listed.size(), 2u);
  const UsbSerialDevice* dual = listed[0].serial == "FT4DUAL" ? &listed[0] : &listed[1];
  const UsbSerialDevice* unknown = dual == &listed[0] ? &listed[1] : &listed[0];

  const struct {
    const char* what;
    std::string path;
    const UsbSerialDevice* device;
    ClockQuery query;
    ClockSource source;
    std::int32_t base;
  } cases[] = {
      {"a hi-speed channel: its driver's 60 MHz", dual->devicePath, dual,
       ClockQuery::WithoutOpening, ClockSource::Chip, 60000000},
      {"a 16550: uartclk / 16", "/dev/ttyS0", nullptr, ClockQuery::WithoutOpening,
       ClockSource::Sysfs, 115200},
      {"a revision the driver does not name, listed", unknown->devicePath, unknown,
       ClockQuery::WithoutOpening, ClockSource::Assumed, 24000000},
      // Asked of a device that is not there: the open fails, nothing known.
      {"the same, asked at Apply", unknown->devicePath, unknown, ClockQuery::AskThePort,
       ClockSource::Assumed, 24000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DeviceClock clock = ClockOfDevice(c.path, c.device, c.query, sys.Root());
    EXPECT_EQ(clock.source, c.source);
    EXPECT_EQ(clock.clock.base, c.base);
    EXPECT_FALSE(clock.opened);
    EXPECT_EQ(clock.problem.empty(), c.query == ClockQuery::WithoutOpening);
  }
  EXPECT_FALSE(SysfsBaseRate("/dev/ttyUSB0", sys.Root())) << "USB ttys have no uartclk";
}

}  // namespace
}  // namespace qvl
