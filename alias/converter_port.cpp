#include "alias/converter_port.h"

#include "platform/text/utf8_text.h"

namespace qvl {

std::string NotEditableReason(const ConverterId& id, bool keyInTwoCases) {
  if (id.serial.empty()) return "no serial number";
  // Shown with U+FFFD, it would address a key of that other name.
  if (!text::IsValidUtf8(id.serial)) return "serial number is not valid text";
  if (keyInTwoCases) return "another converter's key has the same name in other letter case";
  if (!chips::IsServedProduct(id.productId)) return "product ID " + chips::IdText(id.productId);
  // A letter beyond the chip's channels names no port of it.
  const int channels = chips::ChannelsOf(id.productId);
  if (id.channel < 'A' || id.channel >= 'A' + channels) return std::string("channel ") + id.channel;
  return {};
}

}  // namespace qvl
