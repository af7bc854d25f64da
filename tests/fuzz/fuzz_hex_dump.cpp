// Any bytes at any line width through FormatHexDump and BytePosition: the
// dump has the promised shape, and every byte's position lands on the two
// hex digits of that very byte (which the hex view colours).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "alias/hex_dump.h"

namespace {
void Fail(const char* what, long index, int width) {
  std::fprintf(stderr, "%s (byte %ld, line width %d)\n", what, index, width);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the line width (0 included: it must give nothing);
  // the view uses 16, wider lines only make the text longer.
  const int width = data[0] % 70;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  const std::string text = qvl::FormatHexDump(bytes, length, width);
  if (width < 1) {
    if (!text.empty()) Fail("text for a line width below 1", 0, width);
    return 0;
  }
  const std::size_t lineLength = 3 * static_cast<std::size_t>(width) + 11;
  const std::size_t lines = length / width + 1;
  if (text.size() != lines * lineLength) Fail("dump has the wrong length", 0, width);
  for (std::size_t line = 0; line < lines; ++line) {
    char offset[16];
    std::snprintf(offset, sizeof offset, "%08zX  ", line * width);
    if (text.compare(line * lineLength, 10, offset) != 0) Fail("offset column", line, width);
    if (text[(line + 1) * lineLength - 1] != '\n') Fail("line break", line, width);
  }
  static const char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < length; ++i) {
    const long at = qvl::BytePosition(static_cast<long>(i), width);
    if (at < 0 || static_cast<std::size_t>(at) + 2 >= text.size())
      Fail("position outside the dump", i, width);
    if (text[at] != kDigits[bytes[i] >> 4] || text[at + 1] != kDigits[bytes[i] & 0xF] ||
        text[at + 2] != ' ')
      Fail("position is not on the byte's two digits", i, width);
  }
  // Cells past the data are blank.
  for (std::size_t i = length; i < lines * width; ++i) {
    const long at = qvl::BytePosition(static_cast<long>(i), width);
    if (text.compare(at, 3, "   ") != 0) Fail("padding cell not blank", i, width);
  }
  return 0;
}
