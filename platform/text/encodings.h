// The text encodings Windows stores and writes (UTF-16LE in the registry and
// in .reg files, Windows-1252 in REGEDIT4 files), to and from the narrow
// text qvl works with (UTF-8, as the A functions give it here).
//
// Narrow bytes that are not UTF-8 travel through UTF-16 as the lone
// surrogates U+DC80..U+DCFF (one per byte), so any narrow string survives a
// save and a load unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvl::text {

// Appends `units` UTF-16LE code units from `p` as UTF-8. Returns the index
// of the first unit that cannot be decoded (an unpaired surrogate outside
// the escaped-byte range), or `units` when all went well.
std::size_t Utf16ToUtf8(const unsigned char* p, std::size_t units, std::string& out);

// Narrow text (UTF-8, possibly with stray bytes) as UTF-16LE bytes.
std::string Utf8ToUtf16(std::string_view text);

// Windows-1252, what regedit writes in REGEDIT4 (ANSI) files on Western
// systems. Every byte decodes; the five bytes the code page leaves undefined
// become U+0081, U+008D, U+008F, U+0090 and U+009D as Windows maps them.
std::string Ansi1252ToUtf8(std::string_view bytes);
// False when the text holds a character the code page has not.
bool Utf8ToAnsi1252(std::string_view text, std::string* out);

}  // namespace qvl::text
