#include "platform/ports/port_clock.h"

namespace qvl::ports {

// Windows' serial drivers take rates, not custom divisors.
PortClockReading ReadPortClock(const std::string& device) {
  return {std::nullopt, device + ": custom divisors are a Linux serial driver's setting"};
}

}  // namespace qvl::ports
