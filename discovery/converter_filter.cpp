#include "discovery/converter_filter.h"

#include "alias/alias_store.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8_text.h"

namespace qvl::discovery {

bool IsOfferedConverter(const SerialPortInfo& port) {
  return port.manufacturer == "FTDI" || port.manufacturer == "FIDI";
}

namespace {

// Registry key paths compare without regard to letter case.
bool SameKeyPath(const std::string& a, const std::string& b) {
  return text::EqualIgnoringAsciiCase(a, b);
}

}  // namespace

std::optional<ConverterId> ConverterIdOf(const SerialPortInfo& port) {
  const std::optional<std::uint16_t> product = chips::ParseId(port.productId);
  if (!port.channel || !product || port.serialNumber.empty()) return std::nullopt;
  const char c = port.channel;
  const char channel = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return ConverterId{port.serialNumber, channel, *product};
}

const chips::ChipFamily* ChipOf(const SerialPortInfo& port) {
  const std::optional<std::uint16_t> product = chips::ParseId(port.productId);
  return product ? chips::FamilyOf(*product, port.revision) : nullptr;
}

std::string ChipTextOf(const SerialPortInfo& port) {
  const std::optional<std::uint16_t> product = chips::ParseId(port.productId);
  return product ? chips::ChipText(*product, port.revision) : std::string();
}

chips::Speed SpeedOf(const SerialPortInfo& port) {
  const std::optional<std::uint16_t> product = chips::ParseId(port.productId);
  return product ? chips::SpeedOf(*product, port.revision) : chips::Speed::Unknown;
}

std::string NotEditableReason(const SerialPortInfo& port) {
  if (port.serialNumber.empty()) return "no serial number";
  // Shown with U+FFFD, it would address a key of that other name.
  if (!text::IsValidUtf8(port.serialNumber)) return "serial number is not valid text";
  if (port.keyInTwoCases) return "another converter's key has the same name in other letter case";
  if (chips::ParseId(port.vendorId) != chips::kFtdiVendorId) return "vendor ID " + port.vendorId;
  const std::optional<std::uint16_t> product = chips::ParseId(port.productId);
  if (!product || !chips::IsServedProduct(*product)) return "product ID " + port.productId;
  const std::optional<ConverterId> id = ConverterIdOf(port);
  if (!id) return "its key is not the one the alias table is stored in";
  // A letter beyond the chip's channels names no port of it.
  const int channels = chips::ChannelsOf(*product);
  if (id->channel < 'A' || id->channel >= 'A' + channels)
    return std::string("channel ") + port.channel;
  if (!SameKeyPath(port.portNameKey, AliasKeyPath(*id)))
    return "its key is not the one the alias table is stored in";
  return {};
}

std::string ConverterEntryText(const SerialPortInfo& port) {
  const std::optional<ConverterId> id = ConverterIdOf(port);
  std::string text = text::WithReplacementCharacters(port.portName + "*" + port.manufacturer + "*" +
                                                     (id ? ConverterName(*id) : port.serialNumber));
  if (port.inUse) text += kInUseMark;
  const std::string reason = NotEditableReason(port);
  if (!reason.empty()) text += kNotEditableMark + reason + ")";
  return text;
}

std::vector<ConverterEntry> OfferedConverters(const std::vector<SerialPortInfo>& ports) {
  std::vector<ConverterEntry> entries;
  for (const SerialPortInfo& port : ports)
    if (IsOfferedConverter(port)) {
      const bool editable = NotEditableReason(port).empty();
      entries.push_back({ConverterEntryText(port), !port.inUse && editable, port.connected, port,
                         editable ? ConverterIdOf(port) : std::nullopt});
    }
  return entries;
}

std::vector<std::string> ConverterEntries(const std::vector<SerialPortInfo>& ports) {
  std::vector<std::string> entries;
  for (const ConverterEntry& entry : OfferedConverters(ports)) entries.push_back(entry.text);
  return entries;
}

}  // namespace qvl::discovery
