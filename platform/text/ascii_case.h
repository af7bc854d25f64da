// Letter case the way the registry compares names and Windows compares port
// names: ASCII letters only, whatever the process locale says.
#pragma once

#include <string>
#include <string_view>

namespace qvl::text {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// The text with its ASCII letters in lower case: a key for lookups that
// ignore letter case as the registry does.
inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// Negative, zero or positive, as the lower-cased texts compare bytewise.
int CompareIgnoringAsciiCase(std::string_view a, std::string_view b);

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoringAsciiCase(a, b) == 0;
}

}  // namespace qvl::text
