// JSON documents on standard output. Registry text need not be UTF-8 (an
// ANSI device description, a serial number typed in Latin-1): invalid
// bytes become U+FFFD instead of failing the whole document.
#pragma once

#include <nlohmann/json.hpp>

namespace qvl::cli {

void PrintJson(const nlohmann::ordered_json& doc);

// {"<name>": [items...]} printed as PrintJson would print it, each item as
// it comes: a document of any length costs the memory of one item.
class JsonListPrinter {
 public:
  explicit JsonListPrinter(const char* name) : m_name(name) {}
  void Add(const nlohmann::ordered_json& item);
  void End();

 private:
  const char* m_name;
  bool m_any = false;
};

}  // namespace qvl::cli
