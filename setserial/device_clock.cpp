#include "setserial/device_clock.h"

#include "platform/ports/port_clock.h"

namespace qvl {

DeviceClock ClockOfDevice(const std::string& devicePath, const UsbSerialDevice* listed) {
  DeviceClock result;
  const bool ftdi = listed && listed->IsFtdi();
  if (ftdi) result.clock = ClockOfChip(listed->Speed());
  const ports::PortClockReading reading = ports::ReadPortClock(devicePath);
  result.opened = reading.opened;
  if (!reading.baseRate) {
    result.problem = reading.error;
    return result;
  }
  result.fromPort = true;
  result.clock.base = *reading.baseRate;
  if (!ftdi) result.clock.fastestRate = *reading.baseRate;
  return result;
}

}  // namespace qvl
