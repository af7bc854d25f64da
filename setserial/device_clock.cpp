/*
 * Finds the clock behind a port's custom divisor by trying sources in a fixed order and stopping
 * at the first that answers. The chip revision and sysfs are consulted without opening the port;
 * asking the driver comes last and only when the query allows it. The source field records which
 * step supplied the clock.
 */
#include "setserial/device_clock.h"

#include <cstdint>
#include <fstream>

#include "platform/ports/port_clock.h"

namespace qvl {

const char* ClockSourceName(ClockSource source) {
  switch (source) {
    case ClockSource::Chip: return "chip";
    case ClockSource::Sysfs: return "sysfs";
    case ClockSource::Port: return "port";
    case ClockSource::Assumed: break;
  }
  return "assumed";
}

std::optional<std::int32_t> SysfsBaseRate(const std::string& devicePath,
                                          const std::string& sysfsRoot) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
  const std::string name = devicePath.substr(devicePath.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::ifstream file(sysfsRoot + "/class/tty/" + name + "/uartclk");
  long long uartclk = 0;
  // A uartclk of 1843200 gives 115200; below 16 the division would give a clock of 0.
  if (!(file >> uartclk) || uartclk < 16 || uartclk / 16 > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(uartclk / 16);
}

DeviceClock ClockOfDevice(const std::string& devicePath, const UsbSerialDevice* listed,
                          ClockQuery query, const std::string& sysfsRoot) {
  DeviceClock result;
  if (listed && listed->IsFtdi()) {
    // ftdi_sio gives each chip its clock, telling the chip by bcdDevice.
    if (const std::optional<CustomClock> clock = DriverClockOf(listed->revision)) {
      result.clock = *clock;
      result.source = ClockSource::Chip;
      return result;
    }
  }
  if (const std::optional<std::int32_t> base = SysfsBaseRate(devicePath, sysfsRoot)) {
    result.clock = {*base, *base};
    result.source = ClockSource::Sysfs;
    return result;
  }
  if (query == ClockQuery::WithoutOpening) return result;
  const ports::PortClockReading reading = ports::ReadPortClock(devicePath);
  // Copied before the failure check, so a failed reading still reports whether the device was
  // opened.
  result.opened = reading.opened;
  if (!reading.baseRate) {
    result.problem = reading.error;
    return result;
  }
  result.clock = {*reading.baseRate, *reading.baseRate};
  result.source = ClockSource::Port;
  return result;
}

}  // namespace qvl
