#include "discovery/converter_filter.h"

#include "alias/alias_store.h"
#include "platform/text/ascii_case.h"
#include "platform/text/utf8_text.h"

namespace qvl::discovery {

bool IsOfferedConverter(const SerialPortInfo& port) {
  return port.manufacturer == "FTDI" || port.manufacturer == "FIDI";
}

std::string MakeItemText(const std::string& portName, const std::string& manufacturer,
                         const std::string& serialNumber) {
  return portName + "*" + manufacturer + "*" + serialNumber;
}

ItemParts SplitItemText(const std::string& text) {
  ItemParts parts;
  const std::size_t first = text.find('*');
  parts.port = text.substr(0, first);
  if (first == std::string::npos) return parts;
  const std::size_t second = text.find('*', first + 1);
  parts.manufacturer =
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) parts.serialNumber = text.substr(second + 1);
  return parts;
}

namespace {

// Registry key paths compare without regard to letter case.
bool SameKeyPath(const std::string& a, const std::string& b) {
  return text::EqualIgnoringAsciiCase(a, b);
}

// The channel letter of an FTDIBUS instance name "VID_0403+PID_6010+FT12B",
// the character after the serial number; 0 when the key has none.
char ChannelLetter(const SerialPortInfo& port) {
  const std::string marker = "+" + port.serialNumber;
  std::size_t at = port.portNameKey.find(marker);
  if (at == std::string::npos) return 0;
  at += marker.size();
  return at < port.portNameKey.size() && port.portNameKey[at] != '\\' ? port.portNameKey[at] : 0;
}

}  // namespace

std::string NotEditableReason(const SerialPortInfo& port) {
  if (port.serialNumber.empty()) return "no serial number";
  // Shown with U+FFFD, it would address a key of that other name.
  if (!text::IsValidUtf8(port.serialNumber)) return "serial number is not valid text";
  if (port.keyInTwoCases) return "another converter's key has the same name in other letter case";
  if (SameKeyPath(port.portNameKey, AliasKeyPath(port.serialNumber))) return {};
  if (port.vendorId != "403") return "vendor ID " + port.vendorId;
  if (port.productId != "6001") return "product ID " + port.productId;
  const char channel = ChannelLetter(port);
  if (channel && text::AsciiUpper(channel) != 'A') return std::string("channel ") + channel;
  return "its key is not the one the alias table is stored in";
}

std::string ConverterEntryText(const SerialPortInfo& port) {
  std::string text = text::WithReplacementCharacters(
      MakeItemText(port.portName, port.manufacturer, port.serialNumber));
  if (port.inUse) text += kInUseMark;
  const std::string reason = NotEditableReason(port);
  if (!reason.empty()) text += kNotEditableMark + reason + ")";
  return text;
}

std::vector<ConverterEntry> OfferedConverters(const std::vector<SerialPortInfo>& ports) {
  std::vector<ConverterEntry> entries;
  for (const SerialPortInfo& port : ports)
    if (IsOfferedConverter(port))
      entries.push_back({ConverterEntryText(port), !port.inUse && NotEditableReason(port).empty(),
                         port.connected});
  return entries;
}

std::vector<std::string> ConverterEntries(const std::vector<SerialPortInfo>& ports) {
  std::vector<std::string> entries;
  for (const ConverterEntry& entry : OfferedConverters(ports)) entries.push_back(entry.text);
  return entries;
}

}  // namespace qvl::discovery
