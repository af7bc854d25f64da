#include "discovery/converter_lookup.h"

#include <unordered_map>
#include <vector>

#include "discovery/hardware_id.h"
#include "discovery/registry_reader.h"
#include "discovery/usb_node.h"
#include "platform/reg/well_known_keys.h"
#include "platform/text/ascii_case.h"

namespace qvl::discovery {

ConverterIndex::ConverterIndex(reg::Registry& registry) {
  const std::string bus = std::string("HKLM\\") + reg::kFtdiBusKey;
  RegKeyReader reader(registry);
  if (!reader.Open(bus)) return;
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> alike;  // folded name -> keys of that name
  for (auto name = reader.FirstSubkey(); name; name = reader.NextSubkey())
    if (reg::IsAddressableKeyName(*name)) {
      ++alike[text::AsciiLower(*name)];
      names.push_back(std::move(*name));
    }
  for (const std::string& name : names) {
    std::string vendor, product, instanceSerial;
    const std::string path = bus + "\\" + name;
    if (!ParseHardwareId(path, vendor, product, instanceSerial)) continue;
    const std::optional<std::uint16_t> productId = chips::ParseId(product);
    const char channel = FtdiBusChannel(path);
    if (chips::ParseId(vendor) != chips::kFtdiVendorId || !productId ||
        !chips::IsServedProduct(*productId) || channel < 'A' || channel > 'Z')
      continue;
    ConverterPort port;
    port.id = ConverterId{instanceSerial, channel, *productId};
    port.revision = UsbRevision(registry, vendor, product, instanceSerial);
    // A sibling whose name differs only in letter case: Windows could take
    // either for the other.
    port.notEditable = NotEditableReason(port.id, alike[text::AsciiLower(name)] > 1);
    m_bySerial[text::AsciiLower(instanceSerial)].push_back(std::move(port));
  }
}

// Every FTDIBUS instance of a served product whose serial is `serial`,
// each with its serial as its key spells it. The registry finds key names
// whatever their letter case, so a serial given in other letter case names
// the same converter; one spelt exactly as given wins.
std::vector<ConverterPort> ConverterIndex::InstancesOf(const std::string& serial) const {
  std::vector<ConverterPort> exact, caseless;
  const auto found = m_bySerial.find(text::AsciiLower(serial));
  if (found == m_bySerial.end()) return exact;
  for (const ConverterPort& port : found->second)
    (port.id.serial == serial ? exact : caseless).push_back(port);
  return exact.empty() ? caseless : exact;
}

namespace {

std::string ChannelList(const std::vector<ConverterPort>& matches) {
  std::string channels;
  for (const ConverterPort& m : matches)
    channels += (channels.empty() ? "" : ", ") + m.id.serial + ":" + m.id.channel;
  return channels;
}

// `instances`: InstancesOf(named.serial).
Lookup LookUpNamed(const NamedConverter& named, const std::vector<ConverterPort>& instances) {
  std::vector<ConverterPort> matches;
  for (const ConverterPort& m : instances)
    if (!named.channel || m.id.channel == *named.channel) matches.push_back(m);
  Lookup lookup;
  if (matches.empty() && !instances.empty()) {
    lookup.problem = "converter " + named.serial + " has no channel " + *named.channel +
                     "; its channels: " + ChannelList(instances);
    return lookup;
  }
  if (matches.empty()) {
    // What the driver would register for it: the store says the key is
    // missing, naming it.
    const ConverterId id{named.serial, named.channel.value_or('A'), chips::kDefaultProductId};
    lookup.match = ConverterPort{id, std::nullopt, NotEditableReason(id, false)};
    return lookup;
  }
  std::string spellings;
  for (const ConverterPort& m : matches)
    if (m.id.serial != matches.front().id.serial) spellings = m.id.serial;
  if (!spellings.empty()) {
    lookup.problem = "converters " + matches.front().id.serial + " and " + spellings +
                     " differ from " + named.serial +
                     " only in letter case; name one as its key spells it";
    return lookup;
  }
  bool oneProduct = true;
  for (const ConverterPort& m : matches)
    oneProduct = oneProduct && m.id.productId == matches.front().id.productId;
  if (matches.size() == 1 &&
      (named.channel || chips::ChannelsOf(matches.front().id.productId) == 1)) {
    lookup.match = matches.front();
    return lookup;
  }
  if (!oneProduct) {
    lookup.problem = "two converters of different products have serial number " + named.serial +
                     "; qvl cannot tell which is meant";
    return lookup;
  }
  lookup.problem =
      "converter " + named.serial +
      " has several channels, each with a table of its own; name one: " + ChannelList(matches);
  return lookup;
}

}  // namespace

Lookup LookUpConverter(reg::Registry& registry, const std::string& name) {
  return ConverterIndex(registry).Find(name);
}

Lookup ConverterIndex::Find(const std::string& name) const {
  const NamedConverter named = ParseConverterName(name);
  const std::vector<ConverterPort> split = InstancesOf(named.serial);
  if (!named.channel) return LookUpNamed(named, split);
  // A serial is whatever the chip's EEPROM was programmed with, ":" and
  // all: "AB:C" may be converter AB:C as well as channel C of converter AB.
  // A name that could mean two ports means neither.
  const std::vector<ConverterPort> whole = InstancesOf(name);
  if (whole.empty()) return LookUpNamed(named, split);
  bool splitExists = false;
  for (const ConverterPort& m : split) splitExists = splitExists || m.id.channel == *named.channel;
  if (!splitExists) return LookUpNamed(NamedConverter{name, std::nullopt}, whole);
  Lookup lookup;
  lookup.problem = "\"" + name + "\" names two converter ports, channel " + *named.channel +
                   " of converter " + named.serial + " and converter " + whole.front().id.serial +
                   "; name the second with its channel: " + ChannelList(whole);
  return lookup;
}

}  // namespace qvl::discovery
