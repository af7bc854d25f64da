#include "discovery/converter_filter.h"

#include <gtest/gtest.h>

namespace {

using qvl::discovery::SerialPortInfo;

SerialPortInfo Port(std::string name, std::string mfg, std::string serial, bool inUse = false) {
  SerialPortInfo p;
  p.portName = std::move(name);
  p.manufacturer = std::move(mfg);
  p.serialNumber = std::move(serial);
  p.inUse = inUse;
  return p;
}

TEST(ConverterFilter, OffersExactlyFtdiAndFidiInScanOrder) {
  const std::vector<SerialPortInfo> scanned = {
      Port("COM1", "(Standard port types)", ""), Port("COM9", "FIDI", ""),
      Port("COM5", "FTDI", "FT5X2KQ9"),          Port("COM6", "ftdi", "A"),
      Port("COM8", "FTDI Ltd", "B"),             Port("COM7", "FTDI", "FTB3M8ZD", true),
      Port("COM3", " FTDI", "C")};
  EXPECT_EQ(qvl::discovery::ConverterEntries(scanned),
            (std::vector<std::string>{"COM9*FIDI*", "COM5*FTDI*FT5X2KQ9", "COM7*FTDI*FTB3M8ZD (USED)"}));
}

}  // namespace
