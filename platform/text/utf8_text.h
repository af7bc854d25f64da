// UTF-8 checks for text that came from outside (registry names and values,
// files): what may be shown as it is, and what must be shown repaired.
#pragma once

#include <string>
#include <string_view>

namespace qvl::text {

// Well-formed UTF-8: no stray or truncated sequences, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The text with each byte that is not part of a well-formed sequence
// replaced by U+FFFD, as JSON output and the window show such text.
std::string WithReplacementCharacters(std::string_view text);

}  // namespace qvl::text
