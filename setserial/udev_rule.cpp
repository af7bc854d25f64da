/*
 * Builds the udev rule text and writes it to a file. FormatUdevRule first prints the divisor into
 * a fixed template, then swaps the product id and serial number by searching the finished text for
 * the exact matches the template was made from. Backslashes at the line ends join the lines into
 * one rule.
 */
#include "setserial/udev_rule.h"

#include <cstdio>
#include <vector>

#include "platform/files/whole_file.h"

namespace qvl {

namespace {
std::string ProductMatch(std::uint16_t productId) {
  return "ATTRS{idProduct}==\"" + chips::SysfsIdText(productId) + "\"";
}

// The template spells the file name, the fixed serial and the USB ids from
// the constants that name them, so each has one home.
const std::string kTemplateText = std::string("# ") + kUdevRuleFileName + "\n" +
                                  "#\n"
                                  "# Apply the new rules with:\n"
                                  "# sudo udevadm control --reload-rules && udevadm trigger\n"
                                  "SUBSYSTEM==\"tty\", \\\n"
                                  "ATTRS{idVendor}==\"" +
                                  chips::SysfsIdText(chips::kFtdiVendorId) + "\", \\\n" +
                                  ProductMatch(chips::kDefaultProductId) + ", \\\n" +
                                  "ATTRS{serial}==\"" + kUdevRuleFixedSerial + "\", \\\n" +
                                  "MODE=\"0660\", GROUP=\"dialout\", \\\n"
                                  "SYMLINK+=\"corvix-%%s{serial}\", \\\n"
                                  "RUN+=\"/bin/setserial /dev/%%k spd_cust divisor %i\"";
}  // namespace

// Must stay below kTemplateText: these objects are initialised in the order they are written, and
// the pointer leads into that string's buffer.
const char* const UdevRuleTemplate = kTemplateText.c_str();

bool IsSafeUdevSerial(const std::string& serial) {
  if (serial.empty()) return false;
  // Spelled-out ranges keep the locale out of it. A quote, which would end the value in the rule,
  // is refused, as are blanks, '%' and bytes beyond ASCII.
  for (const char ch : serial) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' || ch == '.';
    if (!ok) return false;
  }
  return true;
}

std::string FormatUdevRule(std::int32_t divisor, const std::string& serial,
                           std::uint16_t productId) {
  // The first call only measures: given no buffer, snprintf returns the length without the closing
  // zero, hence the + 1 below. The template is a format string, so "%%k" comes out as "%k" for
  // udev to fill in.
  const int size = std::snprintf(nullptr, 0, UdevRuleTemplate, static_cast<int>(divisor));
  std::vector<char> buf(static_cast<std::size_t>(size) + 1);
  std::snprintf(buf.data(), buf.size(), UdevRuleTemplate, static_cast<int>(divisor));
  std::string rule(buf.data(), static_cast<std::size_t>(size));

  const std::string product = ProductMatch(chips::kDefaultProductId);
  const std::size_t productAt = rule.find(product);
  if (productAt != std::string::npos)
    rule.replace(productAt, product.size(), ProductMatch(productId));
  // Otherwise the fixed serial number stays in the rule.
  if (IsSafeUdevSerial(serial)) {
    const std::string fixed = std::string("ATTRS{serial}==\"") + kUdevRuleFixedSerial + "\"";
    const std::size_t at = rule.find(fixed);
    if (at != std::string::npos)
      rule.replace(at, fixed.size(), "ATTRS{serial}==\"" + serial + "\"");
  }
  return rule;
}

bool SaveUdevRule(const std::string& path, const std::string& rule) {
  // Whole or not at all: udev may read the rules folder at any moment.
  std::string error;
  // The rule text ends without a line break, so one is added; callers learn just success or
  // failure.
  return files::WriteFileWhole(path, rule + '\n', &error);
}

}  // namespace qvl
