#include "alias/converter_port.h"

#include "platform/text/translation.h"

#include "platform/text/utf8_text.h"

namespace qvl {

std::string NotEditableReason(const ConverterId& id, bool keyInTwoCases) {
  using text::Fill;
  using text::Tr;
  if (id.serial.empty()) return Tr("no serial number");
  // Shown with U+FFFD, it would address a key of that other name.
  if (!text::IsValidUtf8(id.serial)) return Tr("serial number is not valid text");
  if (keyInTwoCases) return Tr("another converter's key has the same name in other letter case");
  if (!chips::IsServedProduct(id.productId))
    return Fill(Tr("product ID %s"), {chips::IdText(id.productId)});
  // A letter beyond the chip's channels names no port of it.
  const int channels = chips::ChannelsOf(id.productId);
  if (id.channel < 'A' || id.channel >= 'A' + channels)
    return Fill(Tr("channel %s"), {std::string(1, id.channel)});
  return {};
}

}  // namespace qvl
