// The clock a serial port's driver divides for a custom divisor (Linux:
// baud_base of TIOCGSERIAL). Each platform answers in its own file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvl::ports {

struct PortClockReading {
  std::optional<std::int32_t> baseRate;  // the driver's baud_base
  // The custom divisor the driver holds and whether 38400 bit/s uses it
  // (spd_cust); only where the driver answered.
  std::int32_t customDivisor = 0;
  bool customSpeed = false;
  std::string error;    // why not, with the system's words
  bool opened = false;  // the device could be opened at all
};

// Opens `device` without becoming its controlling terminal and without
// waiting for a carrier, asks its driver, and closes it; nothing is set.
// Opening a serial port raises its DTR and RTS lines (many boards reset on
// DTR): ask only where nothing else tells.
PortClockReading ReadPortClock(const std::string& device);

}  // namespace qvl::ports
