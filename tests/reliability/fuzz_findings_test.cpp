// Inputs the fuzz targets turned up, kept as unit cases with the outcome
// the rules give, so a later change that trips over them fails here first.
#include <gtest/gtest.h>

#include <string>

#include "discovery/hardware_id.h"

namespace qvl {
namespace {

// The id numbers are read as a stream reads hex: one 0x prefix, a sign,
// blanks before the number but not before the serial, overflow failing.
TEST(FuzzFindings, HardwareIdNumbersReadAsAStreamReadsThem) {
  const struct {
    const char* path;
    const char* vendor;
    const char* product;
    const char* serial;
  } cases[] = {
      // A second 0x ends the number (0) at the x; every later read fails.
      {"HKLM\\X\\VID_0x0x403+PID_6001+FT3XK9QAA", "", "", ""},
      {"HKLM\\X\\VID_0X0xV\\MID_0Mx040", "", "", "0Mx040"},
      {"HKLM\\X\\VID_0x0403+PID_0X6001+FT3XK9QAA\\0", "403", "6001", "FT3XK9QA"},
      {"HKLM\\X\\VID_-1+PID_6001+FT3XK9QAA", "ffffffff", "6001", "FT3XK9QA"},
      {"HKLM\\X\\VID_ 0403 + PID_6001 + FT3XK9QAA\\0", "403", "6001", " FT3XK9Q"},
      {"HKLM\\X\\VID_FFFFFFFFF+PID_6001+FT3XK9QAA", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string vendor, product, serial;
    discovery::ParseHardwareId(c.path, vendor, product, serial);
    EXPECT_EQ(vendor, c.vendor);
    EXPECT_EQ(product, c.product);
    EXPECT_EQ(serial, c.serial);
  }
}

}  // namespace
}  // namespace qvl
