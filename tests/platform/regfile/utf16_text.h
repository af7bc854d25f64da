// Test files in the registry editor's UTF-16LE form, written from UTF-8
// literals.
#pragma once

#include <string>

namespace qvl::test {

// UTF-8 text (ASCII and the BMP, enough for these tests) as UTF-16LE code
// units, without BOM. Three-byte sequences are taken as they are, so
// "\xED\xB3\x83" gives the lone surrogate U+DCC3.
inline std::string Utf16(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned cp = static_cast<unsigned char>(utf8[i]);
    if (cp < 0x80) {
      i += 1;
    } else if ((cp & 0xE0) == 0xC0) {
      cp = ((cp & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      i += 2;
    } else {
      cp = ((cp & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      i += 3;
    }
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

// The same with the byte-order mark, as a whole file.
inline std::string Utf16File(const std::string& utf8) { return "\xFF\xFE" + Utf16(utf8); }

}  // namespace qvl::test
