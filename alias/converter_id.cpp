/*
 * Compares converter ports and converts their ids to and from text. Equality and PortKey ignore
 * ASCII letter case, while InstanceName and ConverterName keep the serial and channel as given.
 * ConverterName relies on ParseConverterName to notice a serial that would be misread without its
 * channel, so the two must change together.
 */
#include "alias/converter_id.h"

#include "chips/ftdi_chips.h"
#include "platform/text/ascii_case.h"

namespace qvl {

bool ConverterId::operator==(const ConverterId& o) const {
  return text::AsciiUpper(channel) == text::AsciiUpper(o.channel) && productId == o.productId &&
         text::EqualIgnoringAsciiCase(serial, o.serial);
}

// Case is folded here just as operator== ignores it, so equal ids give equal keys.
std::string PortKey(const ConverterId& id) {
  return chips::IdText(id.productId) + text::AsciiLower(id.serial) + ":" +
         text::AsciiUpper(id.channel);
}

std::string InstanceName(const ConverterId& id) {
  return "VID_" + chips::IdText(chips::kFtdiVendorId) + "+PID_" + chips::IdText(id.productId) +
         "+" + id.serial + id.channel;
}

std::string ConverterName(const ConverterId& id) {
  // A serial that itself ends like ":C" keeps its channel, so the name
  // reads back as this port and not as channel C of another serial.
  if (chips::ChannelsOf(id.productId) > 1 || id.channel != 'A' ||
      ParseConverterName(id.serial).channel)
    return id.serial + ":" + id.channel;
  return id.serial;
}

// Only the last colon counts: "AB:C:A" gives serial "AB:C" and channel A, while "AB:" and "AB:7"
// stay whole, with no channel set.
NamedConverter ParseConverterName(std::string_view text) {
  NamedConverter named;
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && colon + 2 == text.size()) {
    const char letter = text[colon + 1];
    const char upper =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper >= 'A' && upper <= 'Z') {
      named.serial = std::string(text.substr(0, colon));
      named.channel = upper;
      return named;
    }
  }
  named.serial = std::string(text);
  return named;
}

}  // namespace qvl
