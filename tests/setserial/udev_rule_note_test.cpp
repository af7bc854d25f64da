#include "setserial/udev_rule_note.h"

#include <gtest/gtest.h>

#include <string>

#include "setserial/udev_rule.h"

namespace qvl {
namespace {

UsbSerialDevice Device(const std::string& vendor, const std::string& product,
                       const std::string& serial) {
  UsbSerialDevice d;
  d.devicePath = "/dev/ttyUSB3";
  d.vendorId = vendor;
  d.productId = product;
  d.serial = serial;
  return d;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The rule names vendor 0403, the FTDI chip's own product id (6001 for
// anything else) and one serial number: the note may say it matches only
// when all three are the device's own, and says plainly that it does not
// when the ids differ, whatever the serial.
TEST(UdevRuleNote, ClaimsAMatchOnlyForTheRulesIdsWithItsSerial) {
  struct Case {
    UsbSerialDevice device;
    std::string start;
  };
  const Case cases[] = {
      {Device("0403", "6001", "AG0KXD3E"),
       "The rule matches the converter with serial number AG0KXD3E (/dev/ttyUSB3)."},
      // Another FTDI chip: the rule takes its product id.
      {Device("0403", "6015", "DN05LZ1Q"),
       "The rule matches the converter with serial number DN05LZ1Q (/dev/ttyUSB3)."},
      // A CH340, a CP210x: ids on lines 6 and 7 differ.
      {Device("1a86", "7523", "A1B2"), "The rule does not match /dev/ttyUSB3:"},
      {Device("10c4", "ea60", ""), "The rule does not match /dev/ttyUSB3:"},
      {Device("1a86", "7523", "A\"B"), "The rule does not match /dev/ttyUSB3:"},
      // udev compares the attribute text exactly.
      {Device("0403", "6001 ", "AG0KXD3E"), "The rule does not match /dev/ttyUSB3:"},
      // Right ids, but line 8 keeps the fixed serial number.
      {Device("0403", "6001", ""), "/dev/ttyUSB3 reports no serial number, so the rule keeps"},
      {Device("0403", "6001", "AB,C"), "The serial number of /dev/ttyUSB3 holds characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device.vendorId + ":" + c.device.productId + " \"" + c.device.serial + "\"");
    const std::uint16_t product = UdevRuleProductFor(&c.device);
    const std::string note = DescribeUdevRuleMatch(c.device.devicePath, &c.device, product);
    EXPECT_TRUE(StartsWith(note, c.start)) << note;
    EXPECT_EQ(UdevRuleMatchesIds(c.device, product),
              c.device.vendorId == "0403" &&
                  (c.device.productId == "6001" || c.device.productId == "6015"));
    if (!UdevRuleMatchesIds(c.device, product)) {
      // Says which ids the rule wants and which the device has.
      EXPECT_NE(note.find("vendor id 0403 and product id 6001"), std::string::npos) << note;
      EXPECT_NE(
          note.find("has vendor id " + c.device.vendorId + " and product id " + c.device.productId),
          std::string::npos)
          << note;
    }
    if (!StartsWith(c.start, "The rule matches")) {
      EXPECT_EQ(note.find("The rule matches the converter"), std::string::npos) << note;
    }
  }
}

TEST(UdevRuleNote, TypedPathIsNotClaimedToMatch) {
  const std::string note =
      DescribeUdevRuleMatch("/dev/ttyS4", nullptr, UdevRuleProductFor(nullptr));
  EXPECT_TRUE(StartsWith(note, "Nothing is known about /dev/ttyS4")) << note;
  EXPECT_NE(note.find("may not match it"), std::string::npos) << note;
  EXPECT_NE(
      note.find(std::string("vendor id 0403 and product id 6001 and the fixed serial number ") +
                kUdevRuleFixedSerial),
      std::string::npos)
      << note;
}

// The ids the note names are those the rule text carries.
TEST(UdevRuleNote, IdsAreTheRulesOwn) {
  for (const char* product : {"6001", "6010", "6015"}) {
    SCOPED_TRACE(product);
    const UsbSerialDevice device = Device("0403", product, "FT1");
    const std::uint16_t id = UdevRuleProductFor(&device);
    const std::string rule = FormatUdevRule(625, "FT1", id);
    EXPECT_NE(rule.find("ATTRS{idVendor}==\"0403\""), std::string::npos) << rule;
    EXPECT_NE(rule.find(std::string("ATTRS{idProduct}==\"") + product + "\""), std::string::npos)
        << rule;
    EXPECT_TRUE(UdevRuleMatchesIds(device, id));
  }
}

}  // namespace
}  // namespace qvl
