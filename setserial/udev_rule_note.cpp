/*
 * Decides which product id a udev rule should name and words the note telling the user whether
 * that rule fits the chosen device. The caller first gets the id from UdevRuleProductFor, formats
 * the rule with it, and then passes the same id to DescribeUdevRuleMatch, so that note and rule
 * speak of the same converter.
 */
#include "setserial/udev_rule_note.h"

#include "platform/text/translation.h"

#include "setserial/udev_rule.h"

namespace qvl {

// A null device, another vendor, an id that does not parse or a product not served all end at the
// default id. For those devices the rule may therefore name ids that are not their own, which the
// note then has to say.
std::uint16_t UdevRuleProductFor(const UsbSerialDevice* listed) {
  const std::optional<std::uint16_t> product =
      listed ? chips::ParseId(listed->productId) : std::nullopt;
  if (listed && listed->IsFtdi() && product && chips::IsServedProduct(*product)) return *product;
  return chips::kDefaultProductId;
}

// Compares text, not numbers: an id of equal value but spelled differently does not match.
bool UdevRuleMatchesIds(const UsbSerialDevice& device, std::uint16_t productId) {
  return device.vendorId == chips::SysfsIdText(chips::kFtdiVendorId) &&
         device.productId == chips::SysfsIdText(productId);
}

// The cases run from least to most known: unlisted device, wrong ids, usable serial, unusable
// serial, no serial. Each return relies on the earlier ones having ruled their case out.
std::string DescribeUdevRuleMatch(const std::string& devicePath, const UsbSerialDevice* listed,
                                  std::uint16_t productId) {
  using text::Fill;
  using text::Tr;
  const std::string fixed = kUdevRuleFixedSerial;
  const std::string ids =
      Fill(Tr("vendor id %s and product id %s"),
           {chips::SysfsIdText(chips::kFtdiVendorId), chips::SysfsIdText(productId)});
  if (!listed) {
    return Fill(Tr("Nothing is known about %s (it is not a listed USB serial converter), so the "
                   "rule may not match it: it matches only converters with %s and the fixed "
                   "serial number %s. Change those lines by hand to match your converter."),
                {devicePath, ids, fixed});
  }
  const std::string& serial = listed->serial;
  const bool safeSerial = IsSafeUdevSerial(serial);
  if (!UdevRuleMatchesIds(*listed, productId)) {
    std::string note = Fill(Tr("The rule does not match %s: it matches only converters with %s, "
                               "and %s has vendor id %s and product id %s."),
                            {devicePath, ids, devicePath, listed->vendorId, listed->productId});
    // FormatUdevRule puts a safe serial into the rule even when the ids differ, so here two lines
    // need changing by hand, otherwise three.
    if (safeSerial)
      return note + " " +
             Fill(Tr("Its serial number %s is in the rule; change the vendor and product lines by "
                     "hand to use the rule for it."),
                  {serial});
    return note + " " +
           Tr("Change the vendor, product and serial number lines by hand to use the rule for it.");
  }
  if (safeSerial)
    return Fill(Tr("The rule matches the converter with serial number %s (%s)."),
                {serial, devicePath});
  // An empty serial also counts as unsafe, so this test separates unusable characters from no
  // serial at all.
  if (!serial.empty()) {
    return Fill(Tr("The serial number of %s holds characters that cannot safely go into a udev "
                   "rule, so the rule keeps the fixed serial number %s. Change that line by hand "
                   "to match your converter."),
                {devicePath, fixed});
  }
  return Fill(Tr("%s reports no serial number, so the rule keeps the fixed serial number %s and "
                 "does not match it. Change that line by hand, or remove it to match every "
                 "converter with %s."),
              {devicePath, fixed, ids});
}

}  // namespace qvl
