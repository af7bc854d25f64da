#include "discovery/converter_filter.h"

#include <gtest/gtest.h>

namespace {

using qvl::discovery::SerialPortInfo;

const std::string kFtdiBus = "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";

// A port as the scan describes it; an FTDI one below FTDIBUS with channel
// A of a 0403:6001 converter unless `instance` names another key.
SerialPortInfo Port(std::string name, std::string mfg, std::string serial, bool inUse = false,
                    std::string instance = "", std::string product = "6001") {
  SerialPortInfo p;
  p.portName = std::move(name);
  p.manufacturer = std::move(mfg);
  p.serialNumber = std::move(serial);
  p.inUse = inUse;
  p.vendorId = "403";
  p.productId = std::move(product);
  if (instance.empty()) instance = "VID_0403+PID_" + p.productId + "+" + p.serialNumber + "A";
  p.portNameKey = kFtdiBus + instance + "\\0000\\Device Parameters";
  p.channel = instance.back();  // as the scan reads it off the instance name
  return p;
}

TEST(ConverterFilter, OffersExactlyFtdiAndFidiInScanOrder) {
  const std::vector<SerialPortInfo> scanned = {Port("COM1", "(Standard port types)", ""),
                                               Port("COM9", "FIDI", ""),
                                               Port("COM5", "FTDI", "FT5X2KQ9"),
                                               Port("COM6", "ftdi", "A"),
                                               Port("COM8", "FTDI Ltd", "B"),
                                               Port("COM7", "FTDI", "FTB3M8ZD", true),
                                               Port("COM3", " FTDI", "C")};
  std::vector<std::string> texts;
  for (const auto& entry : qvl::discovery::OfferedConverters(scanned)) texts.push_back(entry.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"COM9*FIDI* (not editable: no serial number)",
                                             "COM5*FTDI*FT5X2KQ9", "COM7*FTDI*FTB3M8ZD (USED)"}));
}

// Only a port whose PortName sits in the very key the store reads and
// writes for its serial number may be chosen: any other would have the
// serial number address another converter's table (or none).
TEST(ConverterFilter, OnlyThePortOfTheKeyTheStoreAddressesCanBeChosen) {
  const struct {
    SerialPortInfo port;
    std::string text;
    bool choosable;
  } cases[] = {
      {Port("COM5", "FTDI", "FT5X2KQ9"), "COM5*FTDI*FT5X2KQ9", true},
      // Key names compare without letter case, as the registry does.
      {Port("COM5", "FTDI", "FT5X2KQ9", false, "vid_0403+pid_6001+FT5X2KQ9a"), "COM5*FTDI*FT5X2KQ9",
       true},
      {Port("COM7", "FTDI", "FT5X2KQ9", true), "COM7*FTDI*FT5X2KQ9 (USED)", false},
      // The channels of multi-channel chips are converters of their own,
      // named SERIAL:CHANNEL; a letter beyond the chip's channels is none.
      {Port("COM8", "FTDI", "FT4AB", false, "VID_0403+PID_6010+FT4ABB", "6010"),
       "COM8*FTDI*FT4AB:B", true},
      {Port("COM8", "FTDI", "FT4AB", false, "VID_0403+PID_6011+FT4ABD", "6011"),
       "COM8*FTDI*FT4AB:D", true},
      {Port("COM8", "FTDI", "FT4AB", false, "VID_0403+PID_6010+FT4ABC", "6010"),
       "COM8*FTDI*FT4AB:C (not editable: channel C)", false},
      // Named with its letter, so the name is never taken for channel A.
      {Port("COM8", "FTDI", "FT4AB", false, "VID_0403+PID_6001+FT4ABB"),
       "COM8*FTDI*FT4AB:B (not editable: channel B)", false},
      {Port("COM8", "FTDI", "FT4AB", true, "VID_0403+PID_6001+FT4ABB"),
       "COM8*FTDI*FT4AB:B (USED) (not editable: channel B)", false},
      // One-channel chips of other product ids; a product the driver does
      // not serve is no converter qvl knows the arithmetic of.
      {Port("COM8", "FTDI", "FT4AB", false, "VID_0403+PID_6015+FT4ABA", "6015"), "COM8*FTDI*FT4AB",
       true},
      {Port("COM8", "FTDI", "FT4AB", false, "VID_0403+PID_6099+FT4ABA", "6099"),
       "COM8*FTDI*FT4AB (not editable: product ID 6099)", false},
      // A serial number with "*" is no reason to refuse: it is all after
      // the second "*".
      {Port("COM7", "FTDI", "AB*CD"), "COM7*FTDI*AB*CD", true},
      // Bytes that are not UTF-8 are shown as U+FFFD; the text shown would
      // address a key of that other name.
      {Port("COM6", "FTDI", "FT\xFF\xFE"),
       "COM6*FTDI*FT\xEF\xBF\xBD\xEF\xBF\xBD (not editable: serial number is not valid text)",
       false},
  };
  for (const auto& c : cases) {
    const auto offered = qvl::discovery::OfferedConverters({c.port});
    ASSERT_EQ(offered.size(), 1u) << c.text;
    EXPECT_EQ(offered[0].text, c.text);
    EXPECT_EQ(offered[0].choosable, c.choosable) << c.text;
  }
  SerialPortInfo other = Port("COM3", "FTDI", "X");
  other.portNameKey =
      "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\X\\Device Parameters";
  EXPECT_EQ(qvl::discovery::NotEditableReason(other),
            "its key is not the one the alias table is stored in");
}

}  // namespace
