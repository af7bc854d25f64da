// Which chip a port is: from its product id, and where two chips share one
// (6001, 6010), from the USB device's revision.
#include "chips/ftdi_chips.h"

#include <gtest/gtest.h>

namespace qvl::chips {
namespace {

TEST(FtdiChips, EachFamilyIsToldByProductAndRevision) {
  const struct {
    std::uint16_t product;
    std::optional<std::uint16_t> revision;
    const char* chip;  // "" when it cannot be told
    const char* text;
    Speed speed;
    int channels;
  } cases[] = {
      {0x6001, 0x0400, "FT232BM", "FT232BM", Speed::Full, 1},
      {0x6001, 0x0600, "FT232R", "FT232R", Speed::Full, 1},
      {0x6001, std::nullopt, "", "FT232BM or FT232R", Speed::Full, 1},
      {0x6010, 0x0500, "FT2232D", "FT2232D", Speed::Full, 2},
      {0x6010, 0x0700, "FT2232H", "FT2232H", Speed::High, 2},
      // Without its USB node a 6010 may be either: what both share.
      {0x6010, std::nullopt, "", "FT2232D or FT2232H", Speed::Unknown, 2},
      {0x6011, 0x0800, "FT4232H", "FT4232H", Speed::High, 4},
      {0x6011, std::nullopt, "FT4232H", "FT4232H", Speed::High, 4},
      {0x6014, 0x0900, "FT232H", "FT232H", Speed::High, 1},
      {0x6015, 0x1000, "FT-X", "FT-X", Speed::Full, 1},
      {0x6015, std::nullopt, "FT-X", "FT-X", Speed::Full, 1},
      // A revision the product id has no family for: a newer chip.
      {0x6010, 0x0900, "", "FT2232D or FT2232H", Speed::Unknown, 2},
      {0x6099, std::nullopt, "", "", Speed::Unknown, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(IdText(c.product) + (c.revision ? " rev " + IdText(*c.revision) : ""));
    const ChipFamily* family = FamilyOf(c.product, c.revision);
    EXPECT_EQ(family ? family->name : "", std::string(c.chip));
    EXPECT_EQ(ChipText(c.product, c.revision), c.text);
    EXPECT_EQ(SpeedOf(c.product, c.revision), c.speed);
    EXPECT_EQ(ChannelsOf(c.product), c.channels);
    EXPECT_EQ(IsServedProduct(c.product), c.product != 0x6099);
  }
}

TEST(FtdiChips, IdsAreWrittenAndReadAsTheRegistryAndUdevSpellThem) {
  EXPECT_EQ(IdText(0x403), "0403");
  EXPECT_EQ(IdText(0x6015), "6015");
  for (const char* text : {"403", "0403", "0x0403", "0X403"})
    EXPECT_EQ(ParseId(text), 0x403) << text;
  EXPECT_EQ(ParseId("6a0f"), 0x6A0F);
  for (const char* text : {"", "0x", "12345", "60g1", "-1", " 403"})
    EXPECT_EQ(ParseId(text), std::nullopt) << text;
}

}  // namespace
}  // namespace qvl::chips
