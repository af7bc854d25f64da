/*
 * Pins the text layout of the hex dump and the arithmetic that finds a byte's digits in it. Lines
 * cuts a dump at its line breaks so tests can check rows singly. The last test ties the two
 * functions together: it formats a buffer, then looks up each byte at the position computed for
 * it, so a layout change made in only one of them fails here.
 */
#include "alias/hex_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "alias/alias_table.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  // After the loop, start is just past the last break, so an unterminated tail shows up as a
  // difference; empty text passes and gives no lines.
  EXPECT_EQ(start, text.size()) << "text must end with a line break";
  return lines;
}

TEST(FormatHexDump, FactoryTableGivesFourFullLinesAndAnOffsetOnlyLine) {
  const qvl::AliasTable table = qvl::FactoryAliasTable();
  const auto lines =
      Lines(qvl::FormatHexDump(table.data(), table.size(), qvl::kHexDumpBytesPerLine));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "00000000  11 00 3F 3F 10 27 00 00 88 13 00 00 C4 09 00 00 ");
  EXPECT_EQ(lines[2], "00000020  4E C0 00 00 34 00 00 00 1A 00 00 00 0D 00 00 00 ");
  EXPECT_EQ(lines[3].substr(0, 10), "00000030  ");
  EXPECT_EQ(lines[4], "00000040" + std::string(50, ' '));
  // 8 offset digits, 2 blanks, 16 cells of 3 characters and the line break that Lines removed make
  // 59.
  for (const auto& line : lines) EXPECT_EQ(line.size() + 1, 59u) << line;
}

TEST(FormatHexDump, ShortLastLineIsPaddedWithBlanks) {
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF, 0x7E};
  EXPECT_EQ(qvl::FormatHexDump(bytes, 5, 4),
            "00000000  00 0F A0 FF \n"
            "00000004  7E          \n");
}

TEST(FormatHexDump, EdgeInputs) {
  EXPECT_EQ(qvl::FormatHexDump(nullptr, 0, 16), "00000000" + std::string(50, ' ') + "\n");
  const std::uint8_t byte = 1;
  EXPECT_EQ(qvl::FormatHexDump(&byte, 1, 0), "");  // no division by a zero line width
  EXPECT_EQ(qvl::FormatHexDump(nullptr, 4, 16), "");
}

TEST(FormatHexDump, OffsetsAreEightUpperCaseDigits) {
  std::vector<std::uint8_t> bytes(0x1A0);
  const auto lines = Lines(qvl::FormatHexDump(bytes.data(), bytes.size(), 16));
  // 0x1A0 bytes fill 0x1A lines of 16, and the offset-only line follows.
  ASSERT_EQ(lines.size(), 0x1Bu);
  EXPECT_EQ(lines[0x1A].substr(0, 8), "000001A0");
}

TEST(BytePosition, WorkedPositions) {
  struct Case {
    long byte;
    long position;
  } cases[] = {{0, 10}, {15, 55}, {16, 69}, {36, 140}, {63, 232}};
  for (const auto& c : cases) EXPECT_EQ(qvl::BytePosition(c.byte, 16), c.position) << c.byte;
  EXPECT_EQ(qvl::BytePosition(0, 0), -1);
  EXPECT_EQ(qvl::BytePosition(-1, 16), -1);
}

// Every byte of a dump sits exactly where BytePosition says, for several
// line widths, so the hex view's colouring lands on the digits.
TEST(BytePosition, PointsAtEachBytesDigitsInTheDump) {
  std::vector<std::uint8_t> bytes(64);
  // The odd factor 37 keeps the 64 values distinct modulo 256, so another byte's digits cannot
  // match by chance.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
  for (int n : {1, 3, 8, 16, 20}) {
    const std::string text = qvl::FormatHexDump(bytes.data(), bytes.size(), n);
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      const long pos = qvl::BytePosition(static_cast<long>(b), n);
      char expected[3];
      std::snprintf(expected, sizeof expected, "%02X", bytes[b]);
      ASSERT_EQ(text.substr(static_cast<std::size_t>(pos), 2), expected) << "n=" << n << " b=" << b;
      ASSERT_EQ(text[static_cast<std::size_t>(pos) + 2], ' ');
    }
  }
}

}  // namespace
