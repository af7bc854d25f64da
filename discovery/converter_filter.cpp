/*
 * Turns scanned serial ports into the entries offered as converters. OfferedConverters filters the
 * scan, and for each port left derives its id, the reason it cannot be edited, if any, and its
 * display text. The other functions build on ConverterIdOf, apart from the filter and the chip
 * text, which also serve ports without an id.
 */
#include "discovery/converter_filter.h"

#include "platform/text/translation.h"

#include "alias/alias_store.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8_text.h"

namespace qvl::discovery {

bool IsOfferedConverter(const SerialPortInfo& port) {
  if (port.manufacturer == "FTDI" || port.manufacturer == "FIDI") return true;
  // A plugged-in port with no manufacturer is not offered; an unplugged one needs a channel, which
  // marks it as an FTDIBUS instance.
  return !port.connected && port.manufacturer.empty() && port.channel != 0;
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
  // The channel is raised to upper case, so 'a' and 'A' give the same id.
  const char channel = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return ConverterId{port.serialNumber, channel, *product};
}

std::string NotEditableReason(const SerialPortInfo& port) {
  using text::Fill;
  using text::Tr;
  if (port.serialNumber.empty()) return Tr("no serial number");
  // An id that does not parse gives an empty optional, which is unequal too, so it is refused
  // here.
  if (chips::ParseId(port.vendorId) != chips::kFtdiVendorId)
    return Fill(Tr("vendor ID %s"), {port.vendorId});
  const std::optional<std::uint16_t> product = chips::ParseId(port.productId);
  if (!product) return Fill(Tr("product ID %s"), {port.productId});
  const std::optional<ConverterId> id = ConverterIdOf(port);
  // Serial number and product id have passed by now, so only a missing channel leads here.
  if (!id) return Tr("its key is not the one the alias table is stored in");
  if (std::string rule = qvl::NotEditableReason(*id, port.keyInTwoCases); !rule.empty())
    return rule;
  if (!SameKeyPath(port.portNameKey, AliasKeyPath(*id)))
    return Tr("its key is not the one the alias table is stored in");
  return {};
}

std::optional<ConverterPort> PortOf(const SerialPortInfo& port) {
  const std::optional<ConverterId> id = ConverterIdOf(port);
  if (!id) return std::nullopt;
  // A port that cannot be edited is still returned, with its reason.
  return ConverterPort{*id, port.revision, NotEditableReason(port)};
}

std::string ChipTextOf(const SerialPortInfo& port) {
  const std::optional<std::uint16_t> product = chips::ParseId(port.productId);
  return product ? chips::ChipText(*product, port.revision) : std::string();
}

std::string ConverterEntryText(const SerialPortInfo& port) {
  const std::optional<ConverterId> id = ConverterIdOf(port);
  // Joined before the replacement, so the names are cleaned as one text; the translated marks are
  // added afterwards.
  std::string text = text::WithReplacementCharacters(port.portName + "*" + port.manufacturer + "*" +
                                                     (id ? ConverterName(*id) : port.serialNumber));
  if (port.inUse) text += text::Tr(kInUseMark);
  const std::string reason = NotEditableReason(port);
  if (!reason.empty()) text += text::Fill(text::Tr(" (not editable: %s)"), {reason});
  return text;
}

std::vector<ConverterEntry> OfferedConverters(const std::vector<SerialPortInfo>& ports) {
  std::vector<ConverterEntry> entries;
  for (const SerialPortInfo& scanned : ports)
    if (IsOfferedConverter(scanned)) {
      std::optional<ConverterPort> port = PortOf(scanned);
      const bool editable = port && port->Editable();
      // Being unplugged does not stop a converter from being chosen; being in use or not editable
      // does.
      entries.push_back({ConverterEntryText(scanned), !scanned.inUse && editable, scanned.connected,
                         scanned, port});
    }
  return entries;
}

}  // namespace qvl::discovery
