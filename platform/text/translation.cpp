/*
 * Keeps one process-wide translator pointer that Tr() consults on each call; Fill() does not
 * depend on it.
 */
#include "platform/text/translation.h"

namespace qvl::text {

namespace {
Translator g_translator = nullptr;
}

void SetTranslator(Translator translator) { g_translator = translator; }

std::string Tr(const char* english) { return g_translator ? g_translator(english) : english; }

std::string Fill(const std::string& pattern, std::initializer_list<std::string> values) {
  std::string out;
  const std::string* next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Inserted values are not scanned again, so a "%s" inside one stays. With no values left
      // "%s" is copied as it is; surplus values are ignored.
      if (pattern[i + 1] == 's' && next != values.end()) {
        out += *next++;
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace qvl::text
