#include "platform/ports/port_clock.h"

namespace qvl::ports {

// Windows' serial drivers take rates, not custom divisors.
PortClockReading ReadPortClock(const std::string& device) {
  PortClockReading reading;
  reading.error = device + ": custom divisors are a Linux serial driver's setting";
  return reading;
}

}  // namespace qvl::ports
