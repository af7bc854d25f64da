/*
 * Writes JSON to standard output, whole or one list item at a time; the first Add opens the list,
 * so End must follow the last one to close it.
 */
#include "cli/json_output.h"

#include <iostream>

namespace qvl::cli {

namespace {
std::string Dumped(const nlohmann::ordered_json& doc) {
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

void PrintJson(const nlohmann::ordered_json& doc) { std::cout << Dumped(doc) << std::endl; }

void JsonListPrinter::Add(const nlohmann::ordered_json& item) {
  std::cout << (m_any ? ",\n" : "{\n  " + Dumped(m_name) + ": [\n") << "    ";
  // JSON escapes newlines inside strings, so each one met here is layout and takes the list's
  // indent.
  for (char c : Dumped(item)) std::cout << c << (c == '\n' ? "    " : "");
  m_any = true;
}

void JsonListPrinter::End() {
  if (m_any)
    std::cout << "\n  ]\n}" << std::endl;
  else
    std::cout << "{\n  " << Dumped(m_name) << ": []\n}" << std::endl;
}

}  // namespace qvl::cli
