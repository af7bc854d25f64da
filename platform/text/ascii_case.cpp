/*
 * Compares byte strings after folding ASCII letters; the first difference decides, and a prefix
 * sorts before the longer text.
 */
#include "platform/text/ascii_case.h"

#include <algorithm>

namespace qvl::text {

int CompareIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so bytes from 0x80 up sort after ASCII.
    const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qvl::text
