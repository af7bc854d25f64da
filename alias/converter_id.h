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

  // One port: one key, as the registry finds key names (the serial's
  // letter case aside). The one comparison of converters qvl makes.
  bool operator==(const ConverterId& o) const;
  bool operator!=(const ConverterId& o) const { return !(*this == o); }
};

// A key for maps and sets of ports that holds what operator== compares.
std::string PortKey(const ConverterId& id);

// "VID_0403+PID_6001+FT5X2KQ9A": the instance's key name below FTDIBUS.
std::string InstanceName(const ConverterId& id);

// How people and qvlctl name a port: the serial alone for a one-channel
// chip's port A, "SERIAL:CHANNEL" for a channel of a multi-channel one (and
// for a key whose letter is one the chip lacks, or a serial that itself
// ends like ":C": every name reads back as its own port).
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
