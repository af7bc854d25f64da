// Which converter port a name people give means: "SERIAL" for a
// one-channel chip, "SERIAL:CHANNEL" for a channel of a multi-channel one,
// as qvlctl and qvl -s take them. Found among the instances the FTDI driver
// has registered below Enum\FTDIBUS (plugged in or not), read in the
// registry the caller hands over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "alias/converter_id.h"
#include "alias/converter_port.h"
#include "chips/ftdi_chips.h"
#include "platform/reg/registry.h"

namespace qvl::discovery {

struct Lookup {
  // The port, with its chip and whether qvl may edit it (the rule every
  // port is held to: a key whose letter its chip lacks, or one another key
  // names in other letter case, is found but not editable).
  std::optional<ConverterPort> match;
  std::string problem;  // why there is none, in words; empty with a match
};

// The converter port `name` means. A serial no instance has stands for
// channel A of a 0403:6001 converter (what the driver would register for
// it), so the store's answer names the key it looked for. A serial alone
// for a multi-channel converter is refused, naming its channels; so is a
// serial two products share.
Lookup LookUpConverter(reg::Registry& registry, const std::string& name);

// The FTDIBUS instances read once, for finding many names: each name then
// costs what finding its own serial costs.
class ConverterIndex {
 public:
  explicit ConverterIndex(reg::Registry& registry);
  Lookup Find(const std::string& name) const;

 private:
  std::vector<ConverterPort> InstancesOf(const std::string& serial) const;
  std::unordered_map<std::string, std::vector<ConverterPort>> m_bySerial;  // by folded serial
};

}  // namespace qvl::discovery
