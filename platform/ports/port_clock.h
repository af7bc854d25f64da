// The clock a serial port's driver divides for a custom divisor (Linux:
// baud_base of TIOCGSERIAL). Each platform answers in its own file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvl::ports {

struct PortClockReading {
  std::optional<std::int32_t> baseRate;  // the driver's baud_base
  std::string error;                     // why not, with the system's words
  bool opened = false;                   // the device could be opened at all
};

// Opens `device` without becoming its controlling terminal and without
// waiting for a carrier, asks its driver, and closes it; nothing is set.
PortClockReading ReadPortClock(const std::string& device);

}  // namespace qvl::ports
