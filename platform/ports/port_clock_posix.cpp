/*
 * Asks the driver with a single ioctl and turns a failure into text in `error`, leaving `baseRate`
 * empty.
 */
#include "platform/ports/port_clock.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvl::ports {

PortClockReading ReadPortClock(const std::string& device) {
  PortClockReading reading;
  const int fd = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reading.error = "cannot open " + device + ": " + std::strerror(errno);
    return reading;
  }
  reading.opened = true;
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) {
    reading.error = device + " gives no serial settings: " + std::strerror(errno);
  } else if (info.baud_base <= 0) {
    reading.error = device + " reports no clock (baud_base " + std::to_string(info.baud_base) + ")";
  } else {
    reading.baseRate = info.baud_base;
  }
  if (reading.baseRate) {
    reading.customDivisor = info.custom_divisor;
    // The speed choices share bits under the mask, so the whole masked field is compared; testing
    // for any one bit would also match other choices.
    reading.customSpeed = (info.flags & ASYNC_SPD_MASK) == ASYNC_SPD_CUST;
  }
  close(fd);
  return reading;
}

}  // namespace qvl::ports
