/*
 * Checks the control that shows a 64-byte alias table as a hex dump and colours the bytes of
 * aliased slots red. Each test gets a fresh control in its own frame. The table tests fill it
 * through SetAliasData, then compare its text with FormatHexDump and its colours with the byte
 * indexes from RedBytes. Slot n covers bytes 4n to 4n+3, low byte first.
 */
#include "views/hex_data.h"

#include "alias/alias_table.h"
#include "alias/hex_dump.h"
#include "gui_test.h"

namespace {

using qvl::AliasTable;

class HexDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "hex host");
    m_hex = new qvlHexData(m_frame, 4712);
    m_frame->Show();
  }
  // Destroying the frame also deletes m_hex, its child, so the control is not deleted separately.
  void TearDown() override { m_frame->Destroy(); }

  bool IsRedAt(long position) const {
    wxTextAttr attr;
    EXPECT_TRUE(m_hex->GetStyle(position, attr)) << position;
    return attr.HasTextColour() && attr.GetTextColour() == wxColour(255, 0, 0);
  }

  // Byte indexes whose digits are red; fails when only one digit of a byte
  // is red, or when anything but a digit is.
  std::vector<int> RedBytes() const {
    std::vector<int> red;
    const long length = m_hex->GetLastPosition();
    // A table must be shown first: on an empty control length is 0 and the digit positions below
    // would index past the end.
    std::vector<bool> isDigit(length, false);
    for (int b = 0; b < 64; ++b) {
      const long pos = m_hex->BytePosition(b);
      isDigit[pos] = isDigit[pos + 1] = true;
      const bool first = IsRedAt(pos);
      EXPECT_EQ(first, IsRedAt(pos + 1)) << "both digits of byte " << b;
      if (first) red.push_back(b);
    }
    // The blanks between two red bytes count here too, so colouring a slot as one continuous range
    // would fail.
    for (long pos = 0; pos < length; ++pos)
      if (!isDigit[pos]) {
        EXPECT_FALSE(IsRedAt(pos)) << "position " << pos << " is no digit";
      }
    return red;
  }

  wxFrame* m_frame = nullptr;
  qvlHexData* m_hex = nullptr;
};

TEST_F(HexDataTest, ConstructedEmptyReadOnlyFixedPitch) {
  EXPECT_EQ(m_hex->GetValue(), "");
  EXPECT_FALSE(m_hex->IsEditable());
  EXPECT_TRUE(m_hex->IsMultiLine());
  EXPECT_EQ(m_hex->GetFont().GetFamily(), wxFONTFAMILY_TELETYPE);
  int w = 0, h = 0;
  m_hex->GetTextExtent("0", &w, &h);
  // A dump line is 58 characters and the text has six lines, so 60 by 7 leaves a little room.
  EXPECT_EQ(m_hex->GetMinSize(), wxSize(60 * w + m_hex->FromDIP(16), 7 * h));
  EXPECT_TRUE(m_hex->HasFlag(wxTE_NO_VSCROLL)) << "the whole dump fits: no scroll bar";
}

TEST_F(HexDataTest, FactoryTableIsTheDumpWithNothingRed) {
  const AliasTable factory = qvl::FactoryAliasTable();
  m_hex->SetAliasData(factory.data());
  EXPECT_EQ(m_hex->GetValue().ToStdString(),
            qvl::FormatHexDump(factory.data(), 64, qvl::kHexDumpBytesPerLine));
  EXPECT_EQ(m_hex->GetNumberOfLines(), 6) << "five lines and the empty one after the last break";
  EXPECT_EQ(m_hex->GetLineText(4).ToStdString(), "00000040" + std::string(50, ' '));
  EXPECT_TRUE(RedBytes().empty());
}

TEST_F(HexDataTest, AliasedSlotShowsItsFourBytesInRed) {
  AliasTable table = qvl::FactoryAliasTable();
  qvl::SetSlot(table, 9, 0x14042);
  m_hex->SetAliasData(table.data());
  // Each line takes 59 positions with its break, and its first byte stands at 10. Byte 36 is the
  // fifth byte of the third line: 2 * 59 + 10 + 4 * 3 = 140.
  EXPECT_EQ((std::vector<long>{m_hex->BytePosition(36), m_hex->BytePosition(39)}),
            (std::vector<long>{140, 149}));
  EXPECT_EQ(m_hex->GetRange(140, 152).ToStdString(), "42 40 01 00 ");
  // Byte 39 is 00 in the factory slot too, yet is red: the whole slot is marked, not just the
  // bytes that differ.
  EXPECT_EQ(RedBytes(), (std::vector<int>{36, 37, 38, 39}));
}

TEST_F(HexDataTest, HeaderReservedAndHighBitsAreShownButNeverRed) {
  AliasTable table = qvl::FactoryAliasTable();
  qvl::SetSlot(table, 0, 0xFFFFFFFF);
  qvl::SetSlot(table, 14, 0x01020304);
  qvl::SetSlot(table, 5, 0x80000271);  // 4800's divisor, bit 31 set
  m_hex->SetAliasData(table.data());
  EXPECT_EQ(m_hex->GetRange(10, 22).ToStdString(), "FF FF FF FF ");
  EXPECT_EQ(m_hex->GetRange(m_hex->BytePosition(20), m_hex->BytePosition(23) + 2).ToStdString(),
            "71 02 00 80");
  EXPECT_TRUE(RedBytes().empty());
}

TEST_F(HexDataTest, SecondTableReplacesTheFirstCompletely) {
  AliasTable first = qvl::FactoryAliasTable();
  qvl::SetSlot(first, 9, 0x14042);
  qvl::SetSlot(first, 15, 0x60);
  AliasTable second = qvl::FactoryAliasTable();
  qvl::SetSlot(second, 3, 0x1000);
  m_hex->SetAliasData(first.data());
  m_hex->SetAliasData(second.data());
  EXPECT_EQ(m_hex->GetValue().ToStdString(),
            qvl::FormatHexDump(second.data(), 64, qvl::kHexDumpBytesPerLine));
  // Only slot 3 is red; slots 9 and 15 must lose the red the first table gave them.
  EXPECT_EQ(RedBytes(), (std::vector<int>{12, 13, 14, 15}));
}

}  // namespace
