/*
 * Turns raw bytes into lines of offset and hex digits, and finds where a single byte stands in
 * that text. FormatHexDump and BytePosition both rest on a line of 3 * n + 11 characters, so a
 * change to the layout must be made in both. AliasedByteIndices gives byte indexes, which
 * BytePosition can turn into text positions.
 */
#include "alias/hex_dump.h"

#include <algorithm>

#include "alias/alias_table.h"
#include "alias/slot_arithmetic.h"

namespace qvl {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

// Offset digits (8), the two blanks after them: the first byte starts here.
constexpr long kOffsetWidth = 10;
}  // namespace

std::vector<long> AliasedByteIndices(const std::uint8_t* table) {
  AliasTable copy;
  // The full table size is read before the layout is known, so the buffer must hold it even for a
  // 2-byte table.
  std::copy(table, table + copy.size(), copy.begin());
  const std::uint32_t mask = AliasedSlotMask(copy);
  std::vector<long> indices;
  for (int slot = 0; slot < kAliasSlotCount; ++slot) {
    if (!(mask & (1u << slot))) continue;
    const SlotPlace place = PlaceOf(LayoutOf(copy), slot);
    for (std::size_t b = place.offset; b < place.offset + place.size; ++b)
      indices.push_back(static_cast<long>(b));
  }
  return indices;
}

std::string FormatHexDump(const std::uint8_t* bytes, std::size_t length, int bytesPerLine) {
  std::string text;
  if (bytesPerLine < 1 || (bytes == nullptr && length != 0)) return text;
  const std::size_t n = static_cast<std::size_t>(bytesPerLine);
  // Whole lines only: 20 bytes at 16 to a line give 32 cells, the last 12 blank.
  const std::size_t cells = n * (length / n + 1);
  text.reserve((cells / n) * (3 * n + 11));
  for (std::size_t i = 0; i < cells; ++i) {
    if (i % n == 0) {
      for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(i >> shift) & 0xF];
      text += "  ";
    }
    if (i < length) {
      text += kDigits[bytes[i] >> 4];
      text += kDigits[bytes[i] & 0xF];
      text += ' ';
    } else {
      text += "   ";
    }
    if (i % n == n - 1) text += '\n';
  }
  return text;
}

long BytePosition(long index, int bytesPerLine) {
  if (bytesPerLine < 1 || index < 0) return -1;
  const long n = bytesPerLine;
  // Byte 17 at 16 to a line: 1 * 59 + 1 * 3 + 10 = 72.
  return (index / n) * (3 * n + 11) + (index % n) * 3 + kOffsetWidth;
}

}  // namespace qvl
