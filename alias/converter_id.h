// Which converter port a table belongs to: the FTDIBUS instance the driver
// registers for it, "VID_0403+PID_<product>+<serial><channel>". A chip with
// several channels has one instance (and one port, one table) per channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <string_view>
#include "chips/ftdi_chips.h"

namespace qvl {

struct ConverterId {
  std::string serial;
  char channel = 'A';
  std::uint16_t productId = chips::kDefaultProductId;

  bool operator==(const ConverterId& o) const {
    return serial == o.serial && channel == o.channel && productId == o.productId;
  }
  bool operator!=(const ConverterId& o) const { return !(*this == o); }
};

// "VID_0403+PID_6001+FT5X2KQ9A": the instance's key name below FTDIBUS.
std::string InstanceName(const ConverterId& id);

// How people and qvlctl name a port: the serial alone for a one-channel
// chip, "SERIAL:CHANNEL" for a channel of a multi-channel one.
std::string ConverterName(const ConverterId& id);

// A name as people give it: "SERIAL" or "SERIAL:CHANNEL" (one letter,
// either case). The serial is taken whole when what follows its last ":"
// is no channel letter.
struct NamedConverter {
  std::string serial;
  std::optional<char> channel;  // upper case
};
NamedConverter ParseConverterName(std::string_view text);

}  // namespace qvl
