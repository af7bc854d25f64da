/*
 * Turns an edit into four runs of hex digits joined by dots, in the order edited table, table as
 * read, serial, then product id with channel, and parses such text back. The decoder checks the
 * shape and length of each run before it fills in an edit, so a caller gets a complete edit or
 * none.
 */
#include "alias/carried_edit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qvl {

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Takes lower case only, the form Hex writes; -1 marks any other character.
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty text succeeds with no bytes, so callers check the lengths themselves. After a failure
// `bytes` may hold the part decoded so far.
bool Unhex(const std::string& text, std::vector<std::uint8_t>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = Digit(text[i]), low = Digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace

std::string EncodeCarriedEdit(const CarriedEdit& edit) {
  const ConverterId& id = edit.converter;
  // The product id goes high byte first, whatever the machine's byte order: 0x6001 with channel
  // 'A' becomes "600141".
  const std::uint8_t which[3] = {static_cast<std::uint8_t>(id.productId >> 8),
                                 static_cast<std::uint8_t>(id.productId),
                                 static_cast<std::uint8_t>(id.channel)};
  return Hex(edit.edited.data(), edit.edited.size()) + "." +
         Hex(edit.read.data(), edit.read.size()) + "." +
         Hex(reinterpret_cast<const std::uint8_t*>(id.serial.data()), id.serial.size()) + "." +
         Hex(which, sizeof which);
}

std::optional<CarriedEdit> DecodeCarriedEdit(const std::string& text) {
  const std::size_t first = text.find('.');
  // A missing dot is passed on as npos instead of searching from npos + 1, which would wrap to 0
  // and find an earlier dot again.
  const std::size_t second = first == std::string::npos ? first : text.find('.', first + 1);
  const std::size_t third = second == std::string::npos ? second : text.find('.', second + 1);
  if (third == std::string::npos) return std::nullopt;
  std::vector<std::uint8_t> edited, read, serial, which;
  // A fourth dot would end up in the last run, where Unhex refuses it as no digit. An empty serial
  // is refused too, even though EncodeCarriedEdit would write one.
  if (!Unhex(text.substr(0, first), edited) ||
      !Unhex(text.substr(first + 1, second - first - 1), read) ||
      !Unhex(text.substr(second + 1, third - second - 1), serial) ||
      !Unhex(text.substr(third + 1), which) || edited.size() != kAliasTableSize ||
      read.size() != kAliasTableSize || serial.empty() || which.size() != 3)
    return std::nullopt;
  CarriedEdit edit;
  edit.converter.serial.assign(serial.begin(), serial.end());
  edit.converter.productId = static_cast<std::uint16_t>(which[0] << 8 | which[1]);
  edit.converter.channel = static_cast<char>(which[2]);
  // The size checks above guarantee that both copies fill their arrays exactly.
  std::copy(edited.begin(), edited.end(), edit.edited.begin());
  std::copy(read.begin(), read.end(), edit.read.begin());
  return edit;
}

}  // namespace qvl
