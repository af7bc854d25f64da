// The edit a restart with administrator rights carries over: back exactly as
// it went, whatever the serial number holds, channel and product included,
// and nothing from any other text.
#include "alias/carried_edit.h"

#include <gtest/gtest.h>

namespace qvl {
namespace {

TEST(CarriedEdit, ComesBackExactlyForAnySerial) {
  for (const std::string& serial : {std::string("FT5X2KQ9"), std::string("AB*CD \"x\" y.z"),
                                    std::string("\xC3\xA9\\..", 5), std::string("A\0B", 3)}) {
    CarriedEdit edit;
    edit.converter = ConverterId{serial, 'C', 0x6011};
    edit.read = FactoryAliasTable();
    edit.edited = FactoryAliasTable();
    SetSlot(edit.edited, 9, 0x14042);
    const std::string text = EncodeCarriedEdit(edit);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef."), std::string::npos) << text;
    const auto back = DecodeCarriedEdit(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->converter, edit.converter);
    EXPECT_EQ(back->edited, edit.edited);
    EXPECT_EQ(back->read, edit.read);
  }
}

TEST(CarriedEdit, AnyOtherTextIsRefused) {
  CarriedEdit edit;
  edit.converter = ConverterId{"S"};
  const std::string good = EncodeCarriedEdit(edit);
  const std::size_t third = good.rfind('.');
  const std::string cases[] = {
      "",
      "..",
      good.substr(1),                                  // a table one digit short
      "00" + good,                                     // a table one byte long
      good.substr(0, third),                           // no product and channel
      good.substr(0, third - 2) + good.substr(third),  // no serial number
      good + "0",                                      // half a byte
      std::string(good).replace(0, 1, "G"),            // not a hex digit
      std::string(good).replace(0, 1, "A"),            // upper case is not what we write
      good.substr(0, good.find('.')) + "." + good.substr(good.find('.') + 1, 128) + "53",
  };
  for (const std::string& text : cases) EXPECT_FALSE(DecodeCarriedEdit(text)) << text;
}

}  // namespace
}  // namespace qvl
