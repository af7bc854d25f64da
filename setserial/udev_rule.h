// The udev rule that redirects 38400 bit/s each time the converter is
// attached, the same way setserial does it by hand.
#pragma once

#include <cstdint>
#include <string>

#include "chips/ftdi_chips.h"

namespace qvl {

// printf-style: "%i" is the divisor, each "%%" leaves one "%" for udev's own
// substitutions (%s{serial}, %k). Eleven lines, no line feed after the last.
extern const char* const UdevRuleTemplate;

constexpr const char* kUdevRuleFileName = "99-korvane-corvix.rules";
constexpr const char* kUdevRuleFixedSerial = "AG0KXD3E";

// True when `serial` may go into the rule's ATTRS{serial}=="..." match:
// non-empty and only ASCII letters, digits, '-', '_' and '.'. Anything else
// (quotes, backslashes, commas, '%', glob or control characters) could end
// the string or change what udev matches or runs.
bool IsSafeUdevSerial(const std::string& serial);

// UdevRuleTemplate formatted with `divisor`. When `serial` is safe it
// replaces the fixed serial on line 8; otherwise (also when empty) line 8
// keeps AG0KXD3E. Line 7 matches `productId` (the template's own is the
// FT232R's, 6001): the rule matches no other kind of converter.
std::string FormatUdevRule(std::int32_t divisor, const std::string& serial = std::string(),
                           std::uint16_t productId = chips::kDefaultProductId);

// Writes `rule` and a final line feed to `path`. False when the file could
// not be written completely.
bool SaveUdevRule(const std::string& path, const std::string& rule);

}  // namespace qvl
