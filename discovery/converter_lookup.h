// Which converter port a name people give means: "SERIAL" for a
// one-channel chip, "SERIAL:CHANNEL" for a channel of a multi-channel one,
// as qvlctl and qvl -s take them. Found among the instances the FTDI driver
// has registered below Enum\FTDIBUS (plugged in or not), read through the
// active registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "alias/converter_id.h"
#include "chips/ftdi_chips.h"

namespace qvl::discovery {

struct ConverterMatch {
  ConverterId id;
  // The USB device's revision, where its node names one: with the
  // product id it tells the chip.
  std::optional<std::uint16_t> revision;
  chips::Speed Speed() const { return chips::SpeedOf(id.productId, revision); }
  std::string Chip() const { return chips::ChipText(id.productId, revision); }
};

struct Lookup {
  std::optional<ConverterMatch> match;
  std::string problem;  // why there is none, in words; empty with a match
};

// The converter port `name` means. A serial no instance has stands for
// channel A of a 0403:6001 converter (what the driver would register for
// it), so the store's answer names the key it looked for. A serial alone
// for a multi-channel converter is refused, naming its channels; so is a
// serial two products share.
Lookup LookUpConverter(const std::string& name);

}  // namespace qvl::discovery
