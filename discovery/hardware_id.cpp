#include "discovery/hardware_id.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <iomanip>
#include <locale>
#include <sstream>

namespace qvl::discovery {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

// One item of the pattern VID_hhhh?PID_hhhh?.+ per character.
bool ContinuesPattern(std::size_t item, char c) {
  static const char kLetters[] = "VID_????\?PID_?????";
  switch (item) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 13:
    case 14:
    case 15:
    case 16: return IsHexDigit(c);
    case 8:
    case 17: return true;  // any one character
    default: return Upper(c) == kLetters[item];
  }
}

constexpr std::size_t kPatternItems = 18;  // before the trailing ".+"

std::string LowerHex(unsigned int number) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::hex << std::nouppercase << number;
  return out.str();
}

}  // namespace

bool MatchesHardwareIdPattern(const std::string& path) {
  const auto start = path.find_first_of("Vv");
  if (start == std::string::npos) return false;
  // No second attempt at a later V: the device tree's own path components
  // carry no V, so the first one is where the hardware id starts.
  for (std::size_t item = 0; item < kPatternItems && start + item < path.size(); ++item)
    if (!ContinuesPattern(item, path[start + item])) return false;
  return true;
}

bool ParseHardwareId(const std::string& path, std::string& vendorId, std::string& productId,
                     std::string& serialNumber) {
  const auto at = UpperAscii(path).find("\\VID_");
  if (at == std::string::npos) return false;

  // The stream's rules are the contract here (blank skipping, hex reads that
  // stop at the first non-digit, a failed read ending all later reads), so
  // the parse is a stream read rather than a hand-made imitation of one.
  std::istringstream in(path.substr(at + 1));
  in.imbue(std::locale::classic());
  std::string vendorPrefix, productPrefix;
  unsigned int vendor = 0, product = 0;
  char separator = 0;

  in >> std::setw(4) >> vendorPrefix;
  in >> std::hex >> vendor;
  if (in.fail()) vendor = 0;
  in >> separator;
  in >> std::setw(4) >> productPrefix;
  in >> std::hex >> product;
  if (in.fail()) product = 0;
  in >> separator;
  if (in.good()) {  // once a read has failed the serial number is left as it was
    std::getline(in, serialNumber, '\\');
    // Below FTDIBUS ("+" before the instance name) the name is the serial
    // number followed by one port letter (A, B, ...), whatever the serial's
    // length: vendors and users program serials longer than FTDI's eight
    // characters. After a backslash (a USB parent key) the name is the
    // serial number itself.
    if (separator == '+' && !serialNumber.empty()) serialNumber.pop_back();
  }

  if (UpperAscii(vendorPrefix) == "VID_" && vendor != 0 && UpperAscii(productPrefix) == "PID_" &&
      product != 0) {
    vendorId = LowerHex(vendor);
    productId = LowerHex(product);
  }
  return true;
}

char FtdiBusChannel(const std::string& path) {
  const std::string upper = UpperAscii(path);
  const std::string bus = "\\FTDIBUS\\";
  const auto at = upper.find(bus);
  if (at == std::string::npos) return 0;
  const std::size_t start = at + bus.size();
  const std::size_t end = std::min(path.find('\\', start), path.size());
  // "VID_0403+PID_6010+" and at least one character of the serial before
  // the channel.
  const std::size_t plus = path.rfind('+', end - 1);
  if (end <= start || plus == std::string::npos || plus < start || end - plus < 3) return 0;
  return path[end - 1];
}

std::optional<std::uint16_t> HardwareIdRevision(const std::string& hardwareId) {
  const std::string upper = UpperAscii(hardwareId);
  const auto at = upper.find("&REV_");
  if (at == std::string::npos || at + 9 > upper.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at + 5; i < at + 9; ++i) {
    if (!IsHexDigit(upper[i])) return std::nullopt;
    value =
        value * 16 + static_cast<unsigned>(upper[i] <= '9' ? upper[i] - '0' : upper[i] - 'A' + 10);
  }
  return static_cast<std::uint16_t>(value);
}

std::string DisplayUsbId(const std::string& id) {
  if (id.empty() || id.size() > 4) return id;
  std::string shown(4 - id.size(), '0');
  for (const char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return id;
    shown += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return shown;
}

}  // namespace qvl::discovery
