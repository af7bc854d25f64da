#include "chips/ftdi_chips.h"

#include <cstdio>

namespace qvl::chips {

const std::vector<ChipFamily>& Families() {
  // From the chip maker's notes on baud rates and aliasing and the Linux
  // driver: the revision (bcdDevice) tells the chip; the product id tells
  // it too except where two chips share one.
  static const std::vector<ChipFamily> families = {
      {"FT232BM", 0x0400, 0x6001, 1, false}, {"FT2232D", 0x0500, 0x6010, 2, false},
      {"FT232R", 0x0600, 0x6001, 1, false},  {"FT2232H", 0x0700, 0x6010, 2, true},
      {"FT4232H", 0x0800, 0x6011, 4, true},  {"FT232H", 0x0900, 0x6014, 1, true},
      {"FT-X", 0x1000, 0x6015, 1, false},
  };
  return families;
}

const ChipFamily* FamilyOf(std::uint16_t productId, std::optional<std::uint16_t> revision) {
  const ChipFamily* only = nullptr;
  int sharing = 0;
  for (const ChipFamily& f : Families()) {
    if (f.productId != productId) continue;
    if (revision && f.revision == *revision) return &f;
    only = &f;
    ++sharing;
  }
  // A revision no family of this product id has is no chip qvl knows.
  if (revision) return nullptr;
  return sharing == 1 ? only : nullptr;
}

std::string ChipText(std::uint16_t productId, std::optional<std::uint16_t> revision) {
  if (const ChipFamily* family = FamilyOf(productId, revision)) return family->name;
  // An unknown revision of a served product id: one of its families, or a
  // newer chip; say what every chip of it may be.
  std::string text;
  for (const ChipFamily& f : Families()) {
    if (f.productId != productId) continue;
    text += (text.empty() ? "" : " or ");
    text += f.name;
  }
  return text;
}

bool IsServedProduct(std::uint16_t productId) {
  for (const ChipFamily& f : Families())
    if (f.productId == productId) return true;
  return false;
}

int ChannelsOf(std::uint16_t productId) {
  for (const ChipFamily& f : Families())
    if (f.productId == productId) return f.channels;
  return 1;
}

Speed SpeedOf(std::uint16_t productId, std::optional<std::uint16_t> revision) {
  if (const ChipFamily* family = FamilyOf(productId, revision))
    return family->hiSpeed ? Speed::High : Speed::Full;
  bool full = false, high = false;
  for (const ChipFamily& f : Families())
    if (f.productId == productId) (f.hiSpeed ? high : full) = true;
  if (full && !high) return Speed::Full;
  if (high && !full) return Speed::High;
  return Speed::Unknown;
}

std::string IdText(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(id));
  return text;
}

std::string SysfsIdText(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(id));
  return text;
}

std::optional<std::uint16_t> ParseId(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace qvl::chips
