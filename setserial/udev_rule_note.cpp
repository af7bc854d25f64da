#include "setserial/udev_rule_note.h"

#include "setserial/udev_rule.h"

namespace qvl {

std::uint16_t UdevRuleProductFor(const UsbSerialDevice* listed) {
  const std::optional<std::uint16_t> product =
      listed ? chips::ParseId(listed->productId) : std::nullopt;
  if (listed && listed->IsFtdi() && product && chips::IsServedProduct(*product)) return *product;
  return chips::kDefaultProductId;
}

bool UdevRuleMatchesIds(const UsbSerialDevice& device, std::uint16_t productId) {
  return device.vendorId == chips::SysfsIdText(chips::kFtdiVendorId) &&
         device.productId == chips::SysfsIdText(productId);
}

std::string DescribeUdevRuleMatch(const std::string& devicePath, const UsbSerialDevice* listed,
                                  std::uint16_t productId) {
  const std::string fixed = kUdevRuleFixedSerial;
  const std::string ids = "vendor id " + chips::SysfsIdText(chips::kFtdiVendorId) +
                          " and product id " + chips::SysfsIdText(productId);
  if (!listed) {
    return "Nothing is known about " + devicePath +
           " (it is not a listed USB serial converter), so the rule may not match it: it "
           "matches only converters with " +
           ids + " and the fixed serial number " + fixed +
           ". Change those lines by hand to match your converter.";
  }
  const std::string& serial = listed->serial;
  const bool safeSerial = IsSafeUdevSerial(serial);
  if (!UdevRuleMatchesIds(*listed, productId)) {
    std::string note = "The rule does not match " + devicePath +
                       ": it matches only converters with " + ids + ", and " + devicePath +
                       " has vendor id " + listed->vendorId + " and product id " +
                       listed->productId + ".";
    if (safeSerial)
      return note + " Its serial number " + serial +
             " is in the rule; change the vendor and product lines by hand to use the rule for it.";
    return note +
           " Change the vendor, product and serial number lines by hand to use the rule "
           "for it.";
  }
  if (safeSerial)
    return "The rule matches the converter with serial number " + serial + " (" + devicePath + ").";
  if (!serial.empty()) {
    return "The serial number of " + devicePath +
           " holds characters that cannot safely go into a udev rule, so the rule keeps the fixed "
           "serial number " +
           fixed + ". Change that line by hand to match your converter.";
  }
  return devicePath + " reports no serial number, so the rule keeps the fixed serial number " +
         fixed +
         " and does not match it. Change that line by hand, or remove it to match every "
         "converter with " +
         ids + ".";
}

}  // namespace qvl
