#include "discovery/converter_lookup.h"

#include <vector>

#include "discovery/hardware_id.h"
#include "discovery/registry_reader.h"
#include "discovery/usb_node.h"
#include "platform/reg/well_known_keys.h"
#include "platform/text/ascii_case.h"

namespace qvl::discovery {

namespace {

// Every FTDIBUS instance of a served product whose serial is `serial`,
// each with its serial as its key spells it. The registry finds key names
// whatever their letter case, so a serial given in other letter case names
// the same converter; one spelt exactly as given wins.
std::vector<ConverterMatch> InstancesOf(const std::string& serial) {
  std::vector<ConverterMatch> exact, caseless;
  const std::string bus = std::string("HKLM\\") + reg::kFtdiBusKey;
  RegKeyReader reader;
  if (!reader.Open(bus)) return exact;
  for (auto name = reader.FirstSubkey(); name; name = reader.NextSubkey()) {
    if (!reg::IsAddressableKeyName(*name)) continue;
    std::string vendor, product, instanceSerial;
    const std::string path = bus + "\\" + *name;
    if (!ParseHardwareId(path, vendor, product, instanceSerial) ||
        !text::EqualIgnoringAsciiCase(instanceSerial, serial))
      continue;
    const std::optional<std::uint16_t> productId = chips::ParseId(product);
    const char channel = FtdiBusChannel(path);
    if (chips::ParseId(vendor) != chips::kFtdiVendorId || !productId ||
        !chips::IsServedProduct(*productId) || channel < 'A' || channel > 'Z')
      continue;
    ConverterMatch match;
    match.id = ConverterId{instanceSerial, channel, *productId};
    match.revision = UsbRevision(vendor, product, instanceSerial);
    (instanceSerial == serial ? exact : caseless).push_back(match);
  }
  return exact.empty() ? caseless : exact;
}

std::string ChannelList(const std::vector<ConverterMatch>& matches) {
  std::string channels;
  for (const ConverterMatch& m : matches)
    channels += (channels.empty() ? "" : ", ") + m.id.serial + ":" + m.id.channel;
  return channels;
}

// `instances`: InstancesOf(named.serial).
Lookup LookUpNamed(const NamedConverter& named, const std::vector<ConverterMatch>& instances) {
  std::vector<ConverterMatch> matches;
  for (const ConverterMatch& m : instances)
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
    lookup.match = ConverterMatch{
        ConverterId{named.serial, named.channel.value_or('A'), chips::kDefaultProductId},
        std::nullopt};
    return lookup;
  }
  std::string spellings;
  for (const ConverterMatch& m : matches)
    if (m.id.serial != matches.front().id.serial) spellings = m.id.serial;
  if (!spellings.empty()) {
    lookup.problem = "converters " + matches.front().id.serial + " and " + spellings +
                     " differ from " + named.serial +
                     " only in letter case; name one as its key spells it";
    return lookup;
  }
  bool oneProduct = true;
  for (const ConverterMatch& m : matches)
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

Lookup LookUpConverter(const std::string& name) {
  const NamedConverter named = ParseConverterName(name);
  const std::vector<ConverterMatch> split = InstancesOf(named.serial);
  if (!named.channel) return LookUpNamed(named, split);
  // A serial is whatever the chip's EEPROM was programmed with, ":" and
  // all: "AB:C" may be converter AB:C as well as channel C of converter AB.
  // A name that could mean two ports means neither.
  const std::vector<ConverterMatch> whole = InstancesOf(name);
  if (whole.empty()) return LookUpNamed(named, split);
  bool splitExists = false;
  for (const ConverterMatch& m : split) splitExists = splitExists || m.id.channel == *named.channel;
  if (!splitExists) return LookUpNamed(NamedConverter{name, std::nullopt}, whole);
  Lookup lookup;
  lookup.problem = "\"" + name + "\" names two converter ports, channel " + *named.channel +
                   " of converter " + named.serial + " and converter " + whole.front().id.serial +
                   "; name the second with its channel: " + ChannelList(whole);
  return lookup;
}

}  // namespace qvl::discovery
