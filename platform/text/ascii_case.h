// Letter case the way the registry compares names and Windows compares port
// names: ASCII letters only, whatever the process locale says.
#pragma once

#include <string_view>

namespace qvl::text {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Negative, zero or positive, as the lower-cased texts compare bytewise.
int CompareIgnoringAsciiCase(std::string_view a, std::string_view b);

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoringAsciiCase(a, b) == 0;
}

}  // namespace qvl::text
