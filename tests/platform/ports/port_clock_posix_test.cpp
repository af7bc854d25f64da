// Asking a port's driver for its clock: a serial port answers, anything
// else says why not in the system's words.
#include "platform/ports/port_clock.h"

#include <gtest/gtest.h>
#include <linux/serial.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fcntl.h>

namespace qvl::ports {
namespace {

TEST(PortClock, WhatIsNoSerialPortSaysWhy) {
  const PortClockReading missing = ReadPortClock("/nonexistent/ttyUSB9");
  EXPECT_FALSE(missing.baseRate);
  EXPECT_EQ(missing.error, "cannot open /nonexistent/ttyUSB9: No such file or directory");

  // A pseudo-terminal has no UART behind it.
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  serial_struct probe{};
  if (ioctl(slave, TIOCGSERIAL, &probe) != 0) {
    const PortClockReading pty = ReadPortClock(name);
    EXPECT_FALSE(pty.baseRate);
    EXPECT_EQ(pty.error.rfind(std::string(name) + " gives no serial settings: ", 0), 0u)
        << pty.error;
  }
  close(slave);
  close(master);
}

// On a machine with a serial port the driver's own figure comes back.
TEST(PortClock, ASerialPortGivesItsDriversClock) {
  for (const char* device : {"/dev/ttyUSB0", "/dev/ttyS0"}) {
    const int fd = open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    serial_struct info{};
    const bool answers = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.baud_base > 0;
    close(fd);
    if (!answers) continue;
    const PortClockReading reading = ReadPortClock(device);
    ASSERT_TRUE(reading.baseRate) << reading.error;
    EXPECT_EQ(*reading.baseRate, info.baud_base);
    return;
  }
  GTEST_SKIP() << "no serial port this test may open";
}

}  // namespace
}  // namespace qvl::ports
