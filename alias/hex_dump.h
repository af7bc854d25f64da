// The hex view's text: a classic offset + bytes dump, kept free of the GUI
// toolkit so the layout arithmetic can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvl {

// The hex view's line width, which qvlctl dump shares.
inline constexpr int kHexDumpBytesPerLine = 16;

// Dump of `length` bytes, `bytesPerLine` to a line. Each line is the 8-digit
// upper-case offset of its first cell, two blanks, then per cell two hex
// digits and a blank (three blanks past the end of the data) and "\n". There
// are always length / bytesPerLine + 1 lines, so a dump whose length is a
// multiple of the line width ends with an offset-only line. A line width
// below 1 gives an empty text.
std::string FormatHexDump(const std::uint8_t* bytes, std::size_t length, int bytesPerLine);

// Text position of byte `index`'s first hex digit in such a dump, counting
// the line break as one position; the second digit follows at +1.
long BytePosition(long index, int bytesPerLine);

// The indexes of the bytes of an alias table (64 bytes; a 2-byte table's
// first) that belong to its aliased slots, in order: what the hex view
// shows in red.
std::vector<long> AliasedByteIndices(const std::uint8_t* table);

}  // namespace qvl
