/*
 * Makes outside text fit to print on one terminal line. Both public functions first replace bytes
 * that are not UTF-8, then look for control characters, and rewrite the text only if there is one.
 * They differ in the quotes and in whether quotes and backslashes are escaped too.
 */
#include "cli/terminal_text.h"

#include <cstdio>

#include "platform/text/utf8_text.h"

namespace qvl::cli {

namespace {

// A C0 control, DEL, or the first byte of a C1 control (U+0080..U+009F,
// "\xC2\x80".."\xC2\x9F"): what a terminal may act on instead of showing.
std::size_t ControlLength(const std::string& text, std::size_t i) {
  // Where char is signed, bytes from 0x80 up would be negative and pass for C0 controls without
  // this cast.
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

// Control characters as C escapes.
std::string Escaped(const std::string& text, bool quotes) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Inside quotes, a quote or backslash of the text must be told from the ones added here;
      // without quotes both stay as they are.
      case '"': out += quotes ? "\\\"" : "\""; break;
      case '\\': out += quotes ? "\\\\" : "\\"; break;
      default: {
        char hex[12];
        const std::size_t control = ControlLength(text, i);
        if (control == 1) {
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          out += hex;
        } else if (control == 2) {
          std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
          out += hex;
          ++i;
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

bool HasControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (ControlLength(text, i)) return true;
  return false;
}

}  // namespace

std::string ShowText(const std::string& text) {
  const std::string shown = text::WithReplacementCharacters(text);
  return HasControl(shown) ? "\"" + Escaped(shown, true) + "\"" : shown;
}

std::string TerminalText(const std::string& text) {
  const std::string shown = text::WithReplacementCharacters(text);
  return HasControl(shown) ? Escaped(shown, false) : shown;
}

}  // namespace qvl::cli
